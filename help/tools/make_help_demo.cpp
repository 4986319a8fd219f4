// Makes the program folder the help page's pictures are taken in: a data folder
// registered in "Common.INI", its management file made as the administration program
// makes it, this PC's file with its first-start defaults, and a few customers,
// requesters, goods and waybills stored through the programs' own saves.
//
// Usage: make_help_demo PROGRAM_FOLDER

#include <filesystem>
#include <iostream>
#include <string>

#include "common/FileSets.h"
#include "common/FileSlots.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "entry/WaybillSave.h"
#include "management/KanriFile.h"
#include "common/KanriFiles.h"
#include "registration/FarmGoodsWrite.h"

namespace {

namespace fs = std::filesystem;
using H = krt::WaybillHeadRecord;
using L = krt::WaybillLineRecord;

// One row makes one goods record and one waybill. The dates are eight-digit year, month, day
// texts; the requester's address and phone are not here because MakeDemo gives every row the same
// ones.
struct Demo {
  const char* consignee;
  const char* reading;
  const char* postal;
  const char* address;
  const char* phone;
  const char* requester;
  const char* goods;
  const char* reception;
  const char* delivery;
};

constexpr Demo kDemos[] = {
    {"山田太郎", "ﾔﾏﾀﾞ ﾀﾛｳ", "100-0001", "東京都千代田区千代田1-1", "03-1234-5678", "青葉農園", "りんご 10kg", "20241201",
     "20241203"},
    {"佐藤花子", "ｻﾄｳ ﾊﾅｺ", "530-0001", "大阪府大阪市北区梅田2-2", "06-2345-6789", "青葉農園", "みかん 5kg", "20241202",
     "20241204"},
    {"鈴木一郎", "ｽｽﾞｷ ｲﾁﾛｳ", "980-0021", "宮城県仙台市青葉区中央3-3", "022-345-6789", "丸山商店", "ぶどう 2kg", "20241203",
     "20241205"},
};

// Returns false in every case, so a failing step can report and leave in a single return.
bool Fail(const std::string& what) {
  std::cerr << "make_help_demo: " << what << "\n";
  return false;
}

// The steps build on each other: management file, folder entry in the INI file, this PC's file,
// then the records. A failure stops at once and leaves what was made so far, so a second run on
// the same folder may be refused by the check below.
bool MakeDemo(const std::string& prog) {
  const std::string data = prog + "/Data";
  fs::create_directories(data);
  // Checked before anything but the folder itself is made, so an existing data set is not written
  // over.
  if (fs::exists(data + "/KANRI.KRT")) return Fail(data + " already holds a data set");
  krt::Session s(prog);
  int err = 0;
  if (!krt::CreateKanriFile(s, data + "/KANRI.KRT", 0, 0, err)) return Fail("the management file was not made");
  if (!krt::WriteIniString(s.ProgramFile(krt::kCommonIni), "FILE", "FOLDER", data)) return Fail("Common.INI");

  // This PC's file is filled through a session of its own, whose slots are closed again before the
  // main session opens its file sets.
  krt::Session pc(prog);
  krt::SetDataFolderPaths(pc, data);
  if (!krt::OpenSlot(pc, krt::slot::kKanri2, err) || !krt::WriteDefaultPrintSettings(pc)) return Fail("KANRI2.KRT");
  krt::CloseAllSlots(pc);

  krt::SetDataFolderPaths(s, data);
  // The saves in the loop work on these file sets, so all of them must be open first.
  if (!krt::OpenKanriFiles(s) || !krt::OpenGoodsFileSet(s) || !krt::OpenCustomerFileSet(s) ||
      !krt::OpenRequesterFileSet(s) || !krt::OpenWaybillFileSet(s))
    return Fail("the data files were not opened");
  int goodsNo = 0;
  for (const Demo& d : kDemos) {
    krt::GoodsRecord g;
    // Puts three zeros in front whatever the length: 1 gives "G0001", while 10 would give
    // "G00010".
    const std::string number = "G" + std::to_string(++goodsNo).insert(0, 3, '0');
    g.Set(krt::GoodsRecord::goodsNo, number);
    g.Set(krt::GoodsRecord::goodsName, d.goods);
    int32_t goodsRec = 0;
    krt::RecordWriteFailure failure;
    if (!krt::RegisterGoods(s, goodsRec, g, true, failure)) return Fail("goods were not registered");

    // New buffers for each row, so no field of the previous waybill carries over.
    krt::entry::WaybillBuffers b;
    H& h = b.Edited();
    h.Set(H::receptionDate, d.reception);
    h.Set(H::deliveryDate, d.delivery);
    h.Set(H::consigneeName, d.consignee);
    h.Set(H::consigneeReading, d.reading);
    h.Set(H::consigneePostal, d.postal);
    h.Set(H::consigneeAddress[0], d.address);
    h.Set(H::consigneePhone, d.phone);
    h.Set(H::requesterName, d.requester);
    h.Set(H::requesterAddress[0], "長野県長野市大字南長野1");
    h.Set(H::requesterPhone, "026-111-2222");
    L& line = b.Line(0, 1);
    line.Set(L::goodsName, d.goods);
    int32_t r = 0;
    krt::entry::SaveRequest req;
    // A fixed day stands for today instead of the clock's, so it is the same on every run.
    req.today = {2024, 12, 1};
    if (!krt::entry::SaveWaybill(s, b, r, req).Saved()) return Fail("a waybill was not saved");
  }
  krt::CloseAllSlots(s);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_help_demo PROGRAM_FOLDER\n";
    // Exit code 2 means wrong usage, 1 a failed step and 0 a finished folder.
    return 2;
  }
  return MakeDemo(argv[1]) ? 0 : 1;
}
