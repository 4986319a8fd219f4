// The name field of the registration windows typed through an input method: the
// reading registered with the ledger record is what the compositions were before their
// conversion; after an edit they do not account for it is the dictionary's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "../ledgers/LedgerFixture.h"
#include "common/RecordReaders.h"
#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/ReadingHelper.h"
#include "common/Readings.h"
#include "common/Text.h"
#include "common/ui/QtText.h"
#include "registration/ui/PartyWindow.h"
#include "support/InputMethodEvents.h"

namespace krt::test {
namespace {

using krt::ui::PartyWindow;

// 咲良 typed as "sara": a reading the dictionary does not give it.
void TypeSara(QLineEdit* e) {
  // The stages are the preedit texts in order and the last argument is the text committed. The
  // final stage, さら, is what the tests expect back in half-width as ｻﾗ.
  TypePart(e, {QStringLiteral("ｓ"), QStringLiteral("さ"), QStringLiteral("さｒ"), QStringLiteral("さら")},
           QStringLiteral("咲良"));
}

// Works out the expected reading at run time from the trimmed name, so the tests hold no literal
// that depends on the dictionary's contents.
std::string DictionaryReading(const QString& name) {
  std::string r;
  MakeFurigana(TrimSpaces(krt::ui::U8(name)), r, kCompanyTypeRemove);
  return r;
}

// One empty ledger folder with its window's operator.
struct Registration {
  Registration() {
    // ASSERT macros return from their function and cannot be used in a constructor, so a failed
    // open is recorded and the test runs on.
    EXPECT_TRUE(OpenFarmFileSet(f.s) && OpenGoodsFileSet(f.s));
    f.s.FarmLabel = "農園";
    f.s.FarmNameLabel = "農園名";
    f.s.SetOperator(&op);
    f.s.files.SetPauseFunction([](int) {});
    DefaultFunctionKeys(f.s.FunctionKeyTable, 0);
  }
  // Members are destroyed in reverse order, so op goes before f. Clearing the pointer first keeps
  // f.s from holding an operator that no longer exists.
  ~Registration() { f.s.SetOperator(nullptr); }

  // Types the name as the steps say, Enter in it, registers; the reading stored.
  std::string Register(LedgerKind ledger, const FieldSteps& steps, QString* name = nullptr) {
    auto w = std::make_unique<PartyWindow>(f.s, ledger);
    w->show();
    // The box takes keyboard focus only in an active window, so activation and exposure come
    // before setFocus and the typing.
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->FieldBox(0)->setText("N1");
    QLineEdit* box = w->FieldBox(1);
    box->setFocus();
    steps(box);
    QTest::keyClick(box, Qt::Key_Return);
    if (name) *name = box->text();
    // Copied before RegisterCommand, so the comparison below holds whatever the command does to
    // the fields.
    const std::string shown = krt::ui::U8(w->FieldBox(2)->text());
    // The answer has to be queued before the command runs, since nobody is there to reply to its
    // question.
    op.Script(MsgAnswer::kYes);
    w->RegisterCommand();
    std::string stored;
    if (ledger == LedgerKind::kCustomer) {
      CustomerRecord rec;
      CustomerRecord2 rec2;
      // The folder starts empty, so the record just registered is number 1. A second Register on
      // the same fixture would break this.
      EXPECT_TRUE(ReadCustomerRecord(f.s, 1, rec, rec2));
      stored = rec.Trimmed(CustomerRecord::reading);
    } else if (ledger == LedgerKind::kRequester) {
      RequesterRecord rec;
      RequesterRecord1 list;
      EXPECT_TRUE(ReadRequesterRecord(f.s, 1, rec, list));
      stored = rec.Trimmed(RequesterRecord::reading);
    } else {
      FarmRecord rec;
      FarmRecord1 list;
      EXPECT_TRUE(ReadFarmRecord(f.s, 1, rec, list));
      stored = rec.Trimmed(FarmRecord::reading);
    }
    EXPECT_EQ(stored, shown) << "the reading shown is the one stored";
    return stored;
  }

  LedgerFolder f;
  ScriptedOperator op;
};

TEST(RegistrationTypedReading, TheReadingOfEveryLedgerIsWhatWasComposed) {
  for (LedgerKind ledger : {LedgerKind::kCustomer, LedgerKind::kRequester, LedgerKind::kFarm}) {
    SCOPED_TRACE(static_cast<int>(ledger));
    // A fresh folder for each ledger keeps record number 1 the one this pass wrote.
    Registration r;
    // The two compositions are joined in typing order: ﾔﾏﾀﾞ, then ｻﾗ.
    EXPECT_EQ(r.Register(ledger,
                       [](QLineEdit* e) {
                         TypeYamada(e);
                         TypeSara(e);
                       }),
              "ﾔﾏﾀﾞｻﾗ");
  }
}

TEST(RegistrationTypedReading, EditsTheCompositionsDoNotExplainLeaveTheDictionary) {
  struct Case {
    const char* what;
    FieldSteps steps;
    bool typed;  // the composed reading, else the dictionary's
  };
  const std::vector<Case> cases = {
      {"a composition cancelled between the parts",
       [](QLineEdit* e) {
         TypeYamada(e);
         SendPreedit(e, QStringLiteral("ｈ"));
         SendPreedit(e, QStringLiteral("は"));
         // An empty preedit ends the composition without committing text, so は must leave no trace
         // in the reading.
         SendPreedit(e, QString());
         TypeSara(e);
       },
       true},
      {"a paste between the parts",
       [](QLineEdit* e) {
         TypeYamada(e);
         // 商店 arrives without a composition. The whole name then falls back to the dictionary, not
         // just the pasted part.
         Paste(e, QStringLiteral("商店"));
       },
       false},
      {"a deletion in the middle",
       [](QLineEdit* e) {
         TypeYamada(e);
         TypeSara(e);
         DeleteBefore(e, 2);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Registration r;
    QString name;
    // The name comes back as it stood after the edit and Enter, so the dictionary is asked about
    // the text really registered.
    const std::string stored = r.Register(LedgerKind::kCustomer, c.steps, &name);
    if (c.typed)
      EXPECT_EQ(stored, "ﾔﾏﾀﾞｻﾗ");
    else
      EXPECT_EQ(stored, DictionaryReading(name)) << name.toStdString();
  }
}

// The PC that chooses the outside reading program has it read typed names as well.
TEST(RegistrationTypedReading, TheOutsideProgramReadsTypedNamesWhenThePcChoosesIt) {
#ifndef WS_FAKE_READING_HELPER
  GTEST_SKIP() << "the stand-in helper program is not built";
#else
  Registration r;
  const std::string helper = FuriganaHelperPath(r.f.s.ProgramFolder());
  std::filesystem::copy_file(WS_FAKE_READING_HELPER, helper);
  ::chmod(helper.c_str(), 0755);
  // Settings inherited from the shell that runs the tests could change the helper's reply.
  for (const char* v : {"FAKE_HELPER_LOG", "FAKE_HELPER_MODE", "FAKE_HELPER_REPLY", "FAKE_HELPER_DELAY_MS",
                        "FAKE_HELPER_MEET"})
    ::unsetenv(v);
  KanriMgmtRecord pc;
  // The record is read first and one byte changed, so the PC's other options keep their values.
  ASSERT_TRUE(ReadSlotRecord(r.f.s, slot::kKanri2, kanri::kEntryOptions, pc));
  pc.Set(ByteField{kanri2::kReadingHelperByte}, 1);
  ASSERT_EQ(PutSlotRecord(r.f.s, slot::kKanri2, kanri::kEntryOptions, pc.Bytes()), kErrNone);
  // The option is stored before Register builds its window. The bracketed reply holds the
  // committed name, not ﾔﾏﾀﾞｻﾗ, which shows that the helper's answer won over the compositions.
  EXPECT_EQ(r.Register(LedgerKind::kCustomer,
                       [](QLineEdit* e) {
                         TypeYamada(e);
                         TypeSara(e);
                       }),
            "[山田咲良]");
#endif
}

}  // namespace
}  // namespace krt::test
