// Every settings window's Register, through one harness: what other programs wrote
// survives, a record locked elsewhere or unreadable writes nothing, a window that could
// not load cannot register, and registering what was loaded writes it back unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "management/Amounts.h"
#include "management/EntryOptions.h"
#include "management/ExportPatterns.h"
#include "management/FocusOrder.h"
#include "management/FunctionKeys.h"
#include "management/ItemSettings.h"
#include "management/ItemStates.h"
#include "management/KanriDefaults.h"
#include "management/KanriFile.h"
#include "support/LockHolder.h"
#include "Support.h"

namespace krt {
namespace {

using test::LockHolder;
using test::ReadFileBytes;

// A window below its widgets: load, the operator's edit, Register.
struct Dialog {
  // Holds the window's model with its type erased, so that one test body can drive models of
  // unrelated classes. The closures below share ownership of the same object.
  std::shared_ptr<void> model;
  std::function<Outcome()> load;
  std::function<void()> edit;
  // Register takes the operator as an argument because it asks a question first. Each test scripts
  // the answer it needs.
  std::function<Outcome(Operator&)> registerStep;
};

// A model fits this harness if it can be built from a session, a path and optional further
// arguments, and has Load() and Register(Operator&). The session is held by reference in the usual
// case, so it should outlive the Dialog.
template <class Model, class... Args>
Dialog Make(Session& s, const std::string& path, std::function<void(Model&)> edit, Args... args) {
  auto m = std::make_shared<Model>(s, path, args...);
  return {m, [m] { return m->Load(); }, [m, edit] { edit(*m); }, [m](Operator& op) { return m->Register(op); }};
}

struct DialogCase {
  const char* name;
  int edition;
  std::function<Dialog(Session&, const std::string&)> make;
  // Records count from 1 and are 256 bytes long, while offsets within a record count from 0.
  int32_t otherRecord;  // a byte the window does not show
  int otherOffset;
  int32_t ownRecord;  // a byte the edit changes, and its value after Register
  int ownOffset;
  // Only one byte is compared. For a wider value this is the low byte, which is stored first: 740
  // is 0x2E4, so the amounts case expects 0xE4.
  int ownValue;
  // This may differ from the record the edit changes. The waybill input mode lies in record 22,
  // but Register begins with record 8, so that is the one to lock when nothing at all may be
  // written.
  int32_t firstLocked;  // the first record Register writes
  // False for export patterns: a new file holds a code the window ignores at load, and Register
  // writes zeros after the list, so an unedited Register still changes the record.
  bool unchangedRegisterKeepsFile = true;
};

// Each call builds new cases, and each make function builds a new model, so no state passes from
// one test to the next.
std::vector<DialogCase> Cases() {
  return {
      {"input modes, waybill total", 0,
       [](Session& s, const std::string& p) {
         return Make<ItemSettingsModel>(s, p, std::function<void(ItemSettingsModel&)>([](ItemSettingsModel& m) {
                                          // Row 27 of the standard waybill list is byte 113, hence
                                          // the own offset of this case. A failed ASSERT here
                                          // leaves only this lambda, and the test body goes on.
                                          ASSERT_TRUE(m.Assign(3, 27, 5));
                                        }),
                                        ItemSetting::kImeMode);
       },
       22, 30, 22, 113, 5, 8},
      {"input modes, farm tab", 1,
       [](Session& s, const std::string& p) {
         return Make<ItemSettingsModel>(s, p, std::function<void(ItemSettingsModel&)>([](ItemSettingsModel& m) {
                                          // In the farm edition tab 3 is the farm screen, not the
                                          // waybill, so the same tab number leads to record 51
                                          // instead of 22.
                                          ASSERT_TRUE(m.Assign(3, 0, 7));
                                        }),
                                        ItemSetting::kImeMode);
       },
       51, 9, 51, 0, 7, 8},
      {"character kinds, goods", 0,
       [](Session& s, const std::string& p) {
         return Make<ItemSettingsModel>(s, p, std::function<void(ItemSettingsModel&)>([](ItemSettingsModel& m) {
                                          ASSERT_TRUE(m.Assign(0, 2, 2));
                                        }),
                                        ItemSetting::kCharKind);
       },
       9, 200, 9, 2, 2, 9},
      {"item states", 0,
       [](Session& s, const std::string& p) {
         return Make<ItemStatesModel>(s, p, std::function<void(ItemStatesModel&)>([](ItemStatesModel& m) {
                                        m.Select(ItemStatesModel::kEnterable, 2);  // 顧客名, byte 3
                                        // Moving the row stores 2, the value for an item that
                                        // cannot be entered.
                                        ASSERT_TRUE(m.MoveToNotEnterable().ok);
                                      }));
       },
       1, 2, 1, 3, 2, 1},
      {"focus order", 0,
       [](Session& s, const std::string& p) {
         return Make<FocusOrderModel>(s, p, std::function<void(FocusOrderModel&)>([](FocusOrderModel& m) {
                                        // Moving the first row down lifts the second one, so byte
                                        // 26 receives position 0. The byte belongs to the item and
                                        // its value is the item's place.
                                        m.Select(1, 0);
                                        m.MoveDown(1);  // 顧客名 (26) first
                                      }));
       },
       6, 30, 6, 26, 0, 5},
      {"function keys", 0,
       [](Session& s, const std::string& p) {
         return Make<FunctionKeyModel>(s, p, std::function<void(FunctionKeyModel&)>([](FunctionKeyModel& m) {
                                         // Row 0 is the delete function, whose virtual-key code
                                         // lies at offset 40. F1 is code 112.
                                         m.SelectRow(0);
                                         m.SelectFree(0);  // F1 for delete
                                         m.Assign();
                                       }));
       },
       23, 20, 23, 40, 112, 23},
      {"amounts", 0,
       [](Session& s, const std::string& p) {
         return Make<AmountModel>(s, p, std::function<void(AmountModel&)>([](AmountModel& m) {
                                    m.text[AmountModel::kShippingFee] = "740";
                                  }));
       },
       38, 150, 38, 76, 740 & 0xFF, 38},
      {"export patterns", 0,
       [](Session& s, const std::string& p) {
         return Make<ExportPatternModel>(s, p, std::function<void(ExportPatternModel&)>([](ExportPatternModel& m) {
                                           m.MoveAllToNotOutput();
                                           // After everything has been moved out, index 4 of the
                                           // list is code 5. Moving it back leaves it as the only
                                           // output item, so it lands in the first byte of the
                                           // list, offset 140.
                                           m.Select(ExportPatternModel::kNotOutput, 4);  // code 5
                                           m.MoveToOutput();
                                         }));
       },
       17, 0, 17, 140, 5, 17, false},
      {"entry options", 0,
       [](Session& s, const std::string& p) {
         return Make<EntryOptionsModel>(s, p, std::function<void(EntryOptionsModel&)>([](EntryOptionsModel& m) {
                                          m.newEntryAfterRegister = false;
                                        }));
       },
       24, 145, 24, 140, 0, 24},
  };
}

class DialogHarnessTest : public test::ManagementTest {
 protected:
  // A data folder with a new management file, and this PC's management file.
  void MakeData(int edition) {
    s.Edition = edition;
    // The tests call this once per case in a loop, so the folder is emptied first. Otherwise a
    // case would start from the bytes its predecessor wrote.
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    int err = 0;
    ASSERT_TRUE(CreateKanriFile(s, kanri(), 0, 0, err));
    std::filesystem::create_directories(prog() + "/Data");
    // The per-PC file is filled through a session of its own, so its slot is not opened in the
    // session the window uses.
    Session pc(prog());
    pc.Edition = edition;
    SetDataFolderPaths(pc, data());
    ASSERT_TRUE(OpenSlot(pc, slot::kKanri2, err));
    ASSERT_TRUE(WriteDefaultPrintSettings(pc));
  }
  // Another program writes one byte of a record under the record's lock.
  void OtherProgramWrites(int32_t record, int offset, uint8_t value) {
    // A second session has its own handles and locks, which lets it play the other program within
    // one process.
    Session other(prog());
    int err = 0;
    ASSERT_TRUE(OpenExistingSlotFile(other, slot::kKanri, kanri(), 0, err));
    int16_t h = other.Handle(slot::kKanri);
    ASSERT_TRUE(other.files.LockRecordRetry(h, record, err));
    // Record 22, offset 30, for example, is file byte 21 * 256 + 30 = 5406.
    ASSERT_EQ(other.files.PutBytes(h, uint64_t(record - 1) * 256 + offset, std::span<const uint8_t>(&value, 1)), 0);
    ASSERT_TRUE(other.files.UnlockRecord(h, record, err));
  }
  static Outcome RegisterYes(Dialog& d) {
    ScriptedOperator yes;
    yes.Script(MsgAnswer::kYes);
    return d.registerStep(yes);
  }
};

// The foreign write falls between load and Register, so the window still holds the old byte. It
// survives only if Register reads the record again under its lock and changes just its own bytes.
TEST_F(DialogHarnessTest, AChangeByAnotherProgramSurvivesInTheBytesTheWindowDoesNotShow) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    Dialog d = c.make(s, kanri());
    ASSERT_TRUE(d.load().ok);
    d.edit();
    OtherProgramWrites(c.otherRecord, c.otherOffset, 0x5A);
    Outcome r = RegisterYes(d);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message.text, msg::kRegistered);
    EXPECT_EQ(r.message.icon, MsgIcon::kInformation);
    std::string bytes = ReadFileBytes(kanri());
    EXPECT_EQ(test::ByteAt(bytes, c.otherRecord, c.otherOffset), 0x5A);
    EXPECT_EQ(test::ByteAt(bytes, c.ownRecord, c.ownOffset), c.ownValue);
  }
}

TEST_F(DialogHarnessTest, ALockHeldByAnotherProgramMakesRegisterFailAndWriteNothing) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    Dialog d = c.make(s, kanri());
    ASSERT_TRUE(d.load().ok);
    d.edit();
    std::string before = ReadFileBytes(kanri());
    std::string perPcBefore = ReadFileBytes(kanri2());
    // The holder covers exactly the 256 bytes of the first record to be written and keeps them
    // until the end of the loop pass.
    LockHolder other(kanri(), uint64_t(c.firstLocked - 1) * 256, 256);
    ASSERT_TRUE(other.Locked());
    Outcome r = RegisterYes(d);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.text, msg::kRegisterFailed);
    EXPECT_EQ(r.message.icon, MsgIcon::kCritical);
    EXPECT_EQ(ReadFileBytes(kanri()), before);
    // The per-PC file is compared too, because the entry options window writes to both files and
    // must not leave one of them changed after a failure.
    EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
  }
}

TEST_F(DialogHarnessTest, ARecordThatCannotBeReadUnderItsLockIsNotWritten) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    // Declared before the session that uses it, so that it is destroyed after that session.
    test::ReadFaultEnv env;
    Session program(prog(), env);
    program.Edition = c.edition;
    // Replaces the wait between retries with nothing, so repeated attempts cost no time.
    program.files.SetPauseFunction([](int) {});
    Dialog d = c.make(program, kanri());
    ASSERT_TRUE(d.load().ok);
    d.edit();
    std::string before = ReadFileBytes(kanri());
    // Reads begin to fail only now. The load has succeeded, so the failure meets Register at the
    // point where it reads the record it has locked.
    env.FailReads(true);
    Outcome r = RegisterYes(d);
    EXPECT_EQ(r.message.text, msg::kRegisterFailed);
    EXPECT_EQ(ReadFileBytes(kanri()), before) << "no blank record over the stored one";
  }
}

TEST_F(DialogHarnessTest, AWindowThatCouldNotLoadMakesNoFileAndCannotRegister) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    // Two different failures: a path whose folder does not exist, and a file that exists but has
    // no bytes. Opening must neither create the first nor fill the second.
    for (const char* name : {"missing/KANRI.KRT", "empty.KRT"}) {
      std::string path = dir / name;
      if (std::string(name) == "empty.KRT") test::WriteFileBytes(path, "");
      Dialog d = c.make(s, path);
      Outcome loaded = d.load();
      EXPECT_FALSE(loaded.ok);
      EXPECT_EQ(loaded.message.text, msg::kOpenFailed);
      EXPECT_EQ(loaded.message.icon, MsgIcon::kCritical);
      // Register is called in spite of the failed load, and the model itself has to refuse.
      // Writing now would store values that never came from a file.
      Outcome r = RegisterYes(d);
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.HasMessage());
      if (std::string(name) == "empty.KRT") {
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
      } else {
        EXPECT_FALSE(std::filesystem::exists(path)) << "the window made no management file";
      }
    }
  }
}

TEST_F(DialogHarnessTest, RegisteringWhatWasLoadedWritesItBackUnchanged) {
  for (const DialogCase& c : Cases()) {
    if (!c.unchangedRegisterKeepsFile) continue;
    // Both editions are run whatever edition the case names, since the lists and the stored
    // defaults differ between them.
    for (int edition : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", edition " + std::to_string(edition));
      MakeData(edition);
      std::string before = ReadFileBytes(kanri());
      std::string perPcBefore = ReadFileBytes(kanri2());
      Dialog d = c.make(s, kanri());
      ASSERT_TRUE(d.load().ok);
      EXPECT_TRUE(RegisterYes(d).ok);
      // The standard edition has no farm numbers: their flag and digits store 0.
      if (std::string(c.name) == "entry options" && edition == 0) before[23 * 256 + 206] = before[23 * 256 + 207] = 0;
      // ChangedRecords gives the numbers of the records that differ, so a failure names the record
      // that was altered.
      EXPECT_EQ(test::ChangedRecords(before, ReadFileBytes(kanri())), std::vector<int>{});
      EXPECT_EQ(ReadFileBytes(kanri2()), perPcBefore);
    }
  }
}

TEST_F(DialogHarnessTest, AnsweringNoWritesNothing) {
  for (const DialogCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    MakeData(c.edition);
    Dialog d = c.make(s, kanri());
    ASSERT_TRUE(d.load().ok);
    d.edit();
    std::string before = ReadFileBytes(kanri());
    ScriptedOperator no;
    no.Script(MsgAnswer::kNo);
    // Answering no is neither a success nor an error: the outcome is not ok but carries no
    // message, so the caller has nothing to show.
    Outcome r = d.registerStep(no);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.HasMessage());
    ASSERT_EQ(no.Shown().size(), 1u);
    EXPECT_EQ(no.Shown()[0].text, msg::kRegisterQuestion);
    EXPECT_EQ(ReadFileBytes(kanri()), before);
  }
}

}  // namespace
}  // namespace krt
