// The names of the entry window typed through an input method: the reading stored with
// the waybill (and the customer it registers) is what the compositions were before
// their conversion; an edit they do not account for leaves the dictionary's reading.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../entry/EntryFixture.h"
#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/ui/Twips.h"
#include "entry/ui/WaybillEntryWindow.h"
#include "support/InputMethodEvents.h"

namespace krt::test {
namespace {

using namespace krt::ui;
using H = WaybillHeadRecord;

constexpr const char* kDictionary = "ｼﾞｼｮ";  // what the dictionary answers for any name

// One window over its own folder (`ledgers` fills its ledgers first), ready to register.
struct EntryScreen {
  explicit EntryScreen(const std::function<void(EntryFolder&)>& ledgers = {}) {
    if (ledgers) ledgers(h.folder);
    h.SetOption(0, 0);
    h.SetOption(55, 0);
    h.readings.readingAnswer = kDictionary;
    Session& s = h.folder.s;
    s.files.SetPauseFunction([](int) {});
    CloseKanriFile2(s);
    CloseGoodsFileSet2(s);
    CloseCustomerFileSet2(s);
    CloseRequesterFileSet2(s);
    CloseWaybillFileSet2(s);
    window = std::make_unique<WaybillEntryWindow>(s, h.settings, h.readings, &h.dialogs);
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  QLineEdit* Edit(const char* name, int i) {
    auto* e = window->findChild<QLineEdit*>(IndexedName(QString::fromUtf8(name), i));
    EXPECT_NE(e, nullptr) << name << i;
    return e;
  }
  // The steps in the name field, then Enter in it, as the operator leaves it.
  void TypeName(const char* block, const FieldSteps& steps) {
    QLineEdit* name = Edit(block, 1);
    name->setFocus(Qt::TabFocusReason);
    steps(name);
    QTest::keyClick(name, Qt::Key_Return);
  }
  // Registers with a goods line and reads back the stored head.
  H Register() {
    QLineEdit* goods = Edit("MText01", 1);
    goods->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(goods, QStringLiteral("goods"));
    h.folder.op.Script(MsgAnswer::kYes);
    window->findChild<QPushButton*>(QStringLiteral("Cmd_Action(0)"))->click();
    H head;
    EXPECT_TRUE(ReadSlotRecord(h.folder.s, slot::kWaybillHead, 1, head)) << "nothing stored";
    return head;
  }

  EntryHarness h;
  std::unique_ptr<WaybillEntryWindow> window;
};

void TypeHaruto(QLineEdit* e) {
  TypePart(e, {QStringLiteral("ｈ"), QStringLiteral("は"), QStringLiteral("はる"), QStringLiteral("はると")},
           QStringLiteral("陽翔"));
}

struct Case {
  const char* what;
  FieldSteps steps;
  const char* reading;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"two parts, each converted and committed",
       [](QLineEdit* e) {
         TypeYamada(e);
         TypeHaruto(e);
       },
       "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"a composition cancelled between the parts",
       [](QLineEdit* e) {
         TypeYamada(e);
         SendPreedit(e, QStringLiteral("は"));
         SendPreedit(e, QStringLiteral("はな"));
         SendPreedit(e, QString());
         TypePart(e, {QStringLiteral("よう"), QStringLiteral("ようこ")}, QStringLiteral("洋子"));
       },
       "ﾔﾏﾀﾞﾖｳｺ"},
      {"a full-width space between the parts",
       [](QLineEdit* e) {
         TypeYamada(e);
         SendCommit(e, QStringLiteral("　"));
         TypeHaruto(e);
       },
       "ﾔﾏﾀﾞ ﾊﾙﾄ"},
      {"the last part deleted and typed anew",
       [](QLineEdit* e) {
         TypeYamada(e);
         TypeHaruto(e);
         e->backspace();
         e->backspace();
         TypePart(e, {QStringLiteral("はると")}, QStringLiteral("遥斗"));
       },
       "ﾔﾏﾀﾞﾊﾙﾄ"},
      {"a paste between the parts",
       [](QLineEdit* e) {
         TypeYamada(e);
         Paste(e, QStringLiteral("商"));
         TypeHaruto(e);
       },
       kDictionary},
      {"a deletion in the middle",
       [](QLineEdit* e) {
         TypeYamada(e);
         TypeHaruto(e);
         DeleteBefore(e, 2);
       },
       kDictionary},
      {"a commit that is not the composition shown",
       [](QLineEdit* e) {
         SendPreedit(e, QStringLiteral("やまだ"));
         SendPreedit(e, QStringLiteral("山田"));
         SendCommit(e, QStringLiteral("山田太郎"));
       },
       kDictionary},
  };
  return cases;
}

TEST(EntryTypedReading, TheCustomersReadingIsWhatWasComposed) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    EntryScreen screen;
    screen.TypeName("Txt_Kokyaku", c.steps);
    EXPECT_EQ(screen.Edit("Txt_Kokyaku", 2)->text().toStdString(), c.reading);
    const H head = screen.Register();
    EXPECT_EQ(head.Trimmed(H::consigneeReading), c.reading);
    // The customer the waybill registered keeps it too.
    CustomerRecord customer;
    CustomerRecord2 customer2;
    ASSERT_TRUE(ReadCustomerRecord(screen.h.folder.s, 1, customer, customer2));
    EXPECT_EQ(customer.Trimmed(CustomerRecord::reading), c.reading);
  }
}

TEST(EntryTypedReading, TheRequestersNameFollowsItsOwnCompositions) {
  EntryScreen screen;
  screen.TypeName("Txt_Kokyaku", [](QLineEdit* e) { Paste(e, QStringLiteral("佐藤")); });
  screen.TypeName("Txt_Irainushi", [](QLineEdit* e) {
    TypeYamada(e);
    TypeHaruto(e);
  });
  const H head = screen.Register();
  EXPECT_EQ(head.Trimmed(H::consigneeReading), kDictionary);
  EXPECT_EQ(head.Trimmed(H::requesterReading), "ﾔﾏﾀﾞﾊﾙﾄ");
}

TEST(EntryTypedReading, ANameFilledFromTheLedgerTakesTheDictionary) {
  EntryScreen screen([](EntryFolder& f) { f.AddCustomer("00012", "佐藤"); });
  QLineEdit* name = screen.Edit("Txt_Kokyaku", 1);
  name->setFocus(Qt::TabFocusReason);
  TypeYamada(name);
  // The customer called up by its number over the typed name; it has no reading.
  QLineEdit* number = screen.Edit("Txt_Kokyaku", 0);
  number->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(number, QStringLiteral("00012"));
  QTest::keyClick(number, Qt::Key_Return);
  ASSERT_EQ(name->text(), QStringLiteral("佐藤"));
  ASSERT_EQ(screen.Edit("Txt_Kokyaku", 2)->text(), QString());
  name->setFocus(Qt::TabFocusReason);
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(screen.Edit("Txt_Kokyaku", 2)->text().toStdString(), kDictionary);
}

}  // namespace
}  // namespace krt::test
