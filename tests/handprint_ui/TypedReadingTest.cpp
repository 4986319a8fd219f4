// HandWaybillPrint's names typed through an input method: its hidden reading fields take
// what the compositions were before their conversion, as the entry window's do, and the
// dictionary's reading after an edit they do not account for.
#include "HandWindowFixture.h"
#include "support/InputMethodEvents.h"

namespace krt::test {
namespace {

TEST_F(HandWindowTest, HiddenReadingsFollowTheCompositions) {
  struct Case {
    const char* what;
    const char* block;
    FieldSteps steps;
    const char* reading;
  };
  auto sakura = [](QLineEdit* e) {
    TypePart(e, {QStringLiteral("さ"), QStringLiteral("さく"), QStringLiteral("さくら")}, QStringLiteral("咲良"));
  };
  const std::vector<Case> cases = {
      {"the customer typed in two parts", "Txt_Kokyaku",
       [&](QLineEdit* e) {
         TypeYamada(e);
         sakura(e);
       },
       "ﾔﾏﾀﾞｻｸﾗ"},
      {"the requester with a cancelled composition", "Txt_Irainushi",
       [&](QLineEdit* e) {
         TypeYamada(e);
         SendPreedit(e, QStringLiteral("か"));
         SendPreedit(e, QString());
         sakura(e);
       },
       "ﾔﾏﾀﾞｻｸﾗ"},
      {"the customer with a paste between", "Txt_Kokyaku",
       [&](QLineEdit* e) {
         TypeYamada(e);
         Paste(e, QStringLiteral("様"));
         sakura(e);
       },
       "ｼﾞｼｮ"},
      {"the requester with a deletion in the middle", "Txt_Irainushi",
       [&](QLineEdit* e) {
         TypeYamada(e);
         sakura(e);
         DeleteBefore(e, 1);
       },
       "ｼﾞｼｮ"},
  };
  h.readings.readingAnswer = "ｼﾞｼｮ";
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Find<QPushButton>("Cmd_Action(4)")->click();  // クリア
    QLineEdit* name = Edit(c.block, 1);
    name->setFocus(Qt::TabFocusReason);
    c.steps(name);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(Edit(c.block, 2)->isVisible());
    EXPECT_EQ(Edit(c.block, 2)->text().toStdString(), c.reading);
  }
}

}  // namespace
}  // namespace krt::test
