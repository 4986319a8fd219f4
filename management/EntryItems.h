#pragma once
// The entry items of the suite's entry screens as the settings windows list them, and
// which byte of a byte-per-item record each one owns. The ledger screens number their
// items by list position; the waybill entry screen numbers them group x 25 + item, so
// its list positions map onto scattered bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace krt {

enum class EntryScreen { kGoods, kCustomers, kRequesters, kFarms, kWaybill };

struct EntryItem {
  std::string name;
  int index;  // the byte of the screen's records
};

// The screens of the edition in tab order (the farm screen only in the farm edition).
std::vector<EntryScreen> EntryScreensOf(int edition);
// The tab caption: "商品登録", "顧客登録", "依頼主登録", farm label + "登録", "送り状入力".
std::string EntryScreenCaption(EntryScreen screen, const std::string& farmLabel);
// Management records of a screen's input-method modes and character kinds.
int32_t ImeModeRecordOf(EntryScreen screen);
int32_t CharKindRecordOf(EntryScreen screen);

// The items a screen lists, in list order.
std::vector<EntryItem> EntryItemsOf(EntryScreen screen, int edition, const std::string& farmLabel,
                                    const std::string& farmNameLabel);

// The waybill entry list: position (from 0) to byte, and back (-1 when the byte is no
// line of the edition's list, or the position is past its end).
int WaybillIndexOfPosition(int position, int edition);
int WaybillPositionOfIndex(int index, int edition);
// Lines of the waybill entry list: 28 in the standard edition, 25 in the farm edition.
int WaybillListLength(int edition);

}  // namespace krt
