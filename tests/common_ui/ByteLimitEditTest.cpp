// Text boxes whose text is held to a number of CP932 bytes while the operator types,
// pastes or commits from the input method.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>

#include "UiTestSupport.h"
#include "common/ui/ByteLimitEdit.h"

namespace krt::ui {
namespace {

using namespace Qt::StringLiterals;
using test::TypeText;

TEST(ByteLimitEditTest, TypingStopsAtTheLimitWithoutSplittingACharacter) {
  struct Case {
    int limit;
    QString typed;
    QString expected;
  };
  const Case cases[] = {
      {7, u"あいうえ"_s, u"あいう"_s},            // a fourth full-width character would need 8
      {7, u"あいうab"_s, u"あいうa"_s},           // one byte left takes one half-width letter
      {5, u"abcd漢"_s, u"abcd"_s},                // one byte left never takes half a character
      {3, u"ｱｲｳｴｵ"_s, u"ｱｲｳ"_s},                  // half-width katakana count one byte each
      {25, QString(30, u'名'), QString(12, u'名')},  // a name field of 25 bytes
      {5, u"吉😀野𠮷ü"_s, u"吉野"_s},             // characters CP932 cannot hold are not taken
      {4, u"〜−"_s, u"～－"_s},                    // others show the form CP932 stores
  };
  for (const Case& c : cases) {
    ByteLimitEdit edit(c.limit, nullptr);
    TypeText(&edit, c.typed);
    EXPECT_EQ(edit.text(), c.expected) << "limit " << c.limit << " typed " << c.typed.toStdString();
    EXPECT_LE(CpBytes(edit.text()), c.limit);
  }
}

TEST(ByteLimitEditTest, TypingInTheMiddleKeepsTheTextAfterTheCaret) {
  ByteLimitEdit edit(6, nullptr);
  edit.setText(u"abcd"_s);
  edit.setCursorPosition(2);
  TypeText(&edit, u"漢字"_s);
  EXPECT_EQ(edit.text(), u"ab漢cd"_s);
  EXPECT_EQ(edit.cursorPosition(), 3);
}

TEST(ByteLimitEditTest, PasteInsertsOnlyWhatFits) {
  struct Case {
    QString text;
    int selectFrom, selectLength;  // the selection the paste replaces (length 0: caret)
    QString pasted;
    int limit;
    QString expected;
    int cursor;
  };
  const Case cases[] = {
      {u"abcd"_s, 2, 0, u"漢字かな"_s, 8, u"ab漢字cd"_s, 4},
      {u"abcdef"_s, 2, 2, u"日本語"_s, 8, u"ab日本ef"_s, 4},  // replacing a selection frees its bytes
      {u"abcd"_s, 4, 0, u"漢"_s, 5, u"abcd"_s, 4},
      {u""_s, 0, 0, u"東京都千代田区千代田一丁目"_s, 15, u"東京都千代田区"_s, 7},
  };
  for (const Case& c : cases) {
    ByteLimitEdit edit(c.limit, nullptr);
    edit.setText(c.text);
    if (c.selectLength > 0)
      edit.setSelection(c.selectFrom, c.selectLength);
    else
      edit.setCursorPosition(c.selectFrom);
    QApplication::clipboard()->setText(c.pasted);
    ASSERT_EQ(QApplication::clipboard()->text(), c.pasted) << "clipboard of the test platform";
    edit.paste();
    EXPECT_EQ(edit.text(), c.expected) << c.pasted.toStdString();
    EXPECT_EQ(edit.cursorPosition(), c.cursor) << c.pasted.toStdString();
  }
}

TEST(ByteLimitEditTest, InputMethodCommitIsCutLikeTyping) {
  ByteLimitEdit edit(5, nullptr);
  edit.setText(u"x"_s);
  edit.setCursorPosition(1);
  QInputMethodEvent preedit(u"にほんご"_s, {});
  QApplication::sendEvent(&edit, &preedit);
  EXPECT_EQ(edit.text(), u"x"_s);  // composing text is not yet part of the field
  QInputMethodEvent commit;
  commit.setCommitString(u"日本語"_s);
  QApplication::sendEvent(&edit, &commit);
  EXPECT_EQ(edit.text(), u"x日本"_s);
}

TEST(ByteLimitEditTest, TextSetByTheProgramAndALoweredLimitAreCut) {
  ByteLimitEdit edit(8, nullptr);
  edit.setText(u"1234567890"_s);
  EXPECT_EQ(edit.text(), u"12345678"_s);
  edit.setText(u"あいうえ"_s);
  EXPECT_EQ(edit.text(), u"あいうえ"_s);
  edit.SetByteLimit(3);
  EXPECT_EQ(edit.text(), u"あ"_s);
  edit.SetByteLimit(0);  // no limit
  edit.setText(QString(40, u'あ'));
  EXPECT_EQ(edit.text().size(), 40);
}

TEST(ByteLimitEditTest, CharacterMaximumStillApplies) {
  ByteLimitEdit edit(25, nullptr);
  edit.setMaxLength(8);
  TypeText(&edit, u"1234567890"_s);
  EXPECT_EQ(edit.text(), u"12345678"_s);
}

}  // namespace
}  // namespace krt::ui
