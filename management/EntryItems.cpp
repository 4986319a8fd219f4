/*
 * Builds the item lists of the entry screens and ties each line to the byte it owns in that
 * screen's records. For the ledger screens the byte is simply the list position; for the waybill
 * screen a table of runs, one table per edition, converts position to byte and back. The order of
 * the names therefore decides which stored byte a line shows, and the waybill names, runs and list
 * length have to change together.
 */
#include "management/EntryItems.h"

#include "management/KanriDefaults.h"

namespace krt {
namespace {

// Inserting or reordering a name shifts the bytes of the names after it, so stored settings would
// then belong to other items.
std::vector<EntryItem> ByPosition(std::initializer_list<const char*> names) {
  std::vector<EntryItem> items;
  int i = 0;
  for (const char* n : names) items.push_back({n, i++});
  return items;
}

struct PositionRange {
  int first, last, offset;
};

// Runs of list positions and what each adds to reach its byte.
const std::vector<PositionRange>& WaybillRanges(int edition) {
  // Position 10 falls in the run 9 to 13 and becomes byte 51; the jump in offset from 41 to 42
  // leaves byte 55 without a line.
  static const std::vector<PositionRange> standard = {{0, 1, 0},    {2, 6, 23},   {7, 8, 24},  {9, 13, 41},
                                                      {14, 15, 42}, {16, 18, 59}, {19, 26, 81}, {27, 27, 86}};
  static const std::vector<PositionRange> farm = {{0, 1, 0},    {2, 6, 23},   {7, 8, 24},   {9, 13, 41},
                                                  {14, 15, 42}, {16, 20, 59}, {21, 22, 79}, {23, 24, 80}};
  // Edition 0 is the standard one; any other value takes the farm table.
  return edition == 0 ? standard : farm;
}

}  // namespace

std::vector<EntryScreen> EntryScreensOf(int edition) {
  if (edition == 0) return {EntryScreen::kGoods, EntryScreen::kCustomers, EntryScreen::kRequesters, EntryScreen::kWaybill};
  return {EntryScreen::kGoods, EntryScreen::kCustomers, EntryScreen::kRequesters, EntryScreen::kFarms,
          EntryScreen::kWaybill};
}

std::string EntryScreenCaption(EntryScreen screen, const std::string& farmLabel) {
  switch (screen) {
    case EntryScreen::kGoods: return "商品登録";
    case EntryScreen::kCustomers: return "顧客登録";
    case EntryScreen::kRequesters: return "依頼主登録";
    case EntryScreen::kFarms: return farmLabel + "登録";
    case EntryScreen::kWaybill: return "送り状入力";
  }
  return {};
}

int32_t ImeModeRecordOf(EntryScreen screen) {
  switch (screen) {
    case EntryScreen::kGoods: return kanri::kGoodsImeModes;
    case EntryScreen::kCustomers: return kanri::kCustomerImeModes;
    case EntryScreen::kRequesters: return kanri::kRequesterImeModes;
    case EntryScreen::kFarms: return kanri::kFarmImeModes;
    case EntryScreen::kWaybill: return kanri::kEntryImeModes;
  }
  // Record numbers count from 1, so 0 stands for no record.
  return 0;
}

int32_t CharKindRecordOf(EntryScreen screen) {
  switch (screen) {
    case EntryScreen::kGoods: return kanri::kGoodsCharKinds;
    case EntryScreen::kCustomers: return kanri::kCustomerCharKinds;
    case EntryScreen::kRequesters: return kanri::kRequesterCharKinds;
    case EntryScreen::kFarms: return kanri::kFarmCharKinds;
    case EntryScreen::kWaybill: return kanri::kEntryCharKinds;
  }
  return 0;
}

std::vector<EntryItem> EntryItemsOf(EntryScreen screen, int edition, const std::string& farm,
                                    const std::string& farmName) {
  switch (screen) {
    case EntryScreen::kGoods:
      // The farm edition's goods have no specification: byte 2 is the cool kind there.
      if (edition == 0) return ByPosition({"商品№", "品名", "規格", "クール"});
      return ByPosition({"商品№", "品名", "クール"});
    case EntryScreen::kCustomers:
      return ByPosition({"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話", "FAX", "E-Mail", "消費税有無", "備考"});
    case EntryScreen::kRequesters:
      return ByPosition({"依頼主№", "依頼主名", "フリガナ", "郵便番号", "住所", "電話", "FAX", "E-Mail", "備考"});
    case EntryScreen::kFarms: {
      auto items = ByPosition({"", "", "フリガナ", "郵便番号", "住所", "電話", "FAX", "E-Mail", "備考"});
      // The farm wording comes from the caller, so the two empty names are placeholders that hold
      // bytes 0 and 1.
      items[0].name = farm + "№";
      items[1].name = farmName;
      return items;
    }
    case EntryScreen::kWaybill: break;
  }
  // These 16 names fill positions 0 to 15, where both editions have the same runs; the editions
  // part from position 16.
  std::vector<std::string> names = {"受付日",          "お届け予定日",    "顧客",           "顧客名",
                                    "顧客 フリガナ",   "顧客 郵便番号",   "顧客 電話番号",  "顧客 E-Mail",
                                    "顧客 住所",       "依頼主",          "依頼主名",       "依頼主 フリガナ",
                                    "依頼主 郵便番号", "依頼主 電話番号", "依頼主 E-Mail",  "依頼主 住所"};
  if (edition == 0) {
    for (const char* n : {"商品", "品名", "規格", "配達種類", "希望日", "希望時間", "品名種類", "レジャー種類",
                          "クラブ本数", "レジャー日", "クール種類", "合計"})
      names.push_back(n);
  } else {
    for (const std::string& n : {farm, farm + " 郵便番号", farm + " 住所", farmName, farm + " 電話"}) names.push_back(n);
    for (const char* n : {"希望日", "希望時間", "品名", "クール種類"}) names.push_back(n);
  }
  std::vector<EntryItem> items;
  // A name added without extending the runs would get index -1.
  for (int p = 0; p < static_cast<int>(names.size()); ++p) items.push_back({names[static_cast<std::size_t>(p)], WaybillIndexOfPosition(p, edition)});
  return items;
}

int WaybillIndexOfPosition(int p, int edition) {
  for (const auto& r : WaybillRanges(edition))
    if (p >= r.first && p <= r.last) return p + r.offset;
  return -1;
}

int WaybillPositionOfIndex(int index, int edition) {
  // Byte 30 gives 7 with offset 23 and 6 with offset 24, both outside their runs, so it belongs to
  // no line.
  for (const auto& r : WaybillRanges(edition))
    if (index - r.offset >= r.first && index - r.offset <= r.last) return index - r.offset;
  return -1;
}

// 16 shared names plus 12 in the standard edition, or plus 9 in the farm edition.
int WaybillListLength(int edition) { return edition == 0 ? 28 : 25; }

}  // namespace krt
