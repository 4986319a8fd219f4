/*
 * Builds both lists by the same steps: read the owner's record, walk its array of linked record
 * numbers, read each linked record and append a row whose texts line up with the columns set at
 * the top. An unreadable owner gives a list with headings but no rows.
 */
#include "entry/PickLists.h"

#include "common/LedgerRecords.h"
#include "common/RecordReaders.h"

namespace krt::entry {

PickList RequesterCustomerPickList(Session& s, int32_t requesterRecNo) {
  PickList out;
  out.caption = "顧客リスト";
  out.tip = "顧客リストから選択してください。";
  out.columns = {{"コード", 811}, {"名前", 1981},   {"ﾌﾘｶﾞﾅ", 1981}, {"電話", 1440},
                 {"郵便番号", 901}, {"住所", 13680}, {"", 1440}};
  RequesterRecord q;
  RequesterRecord1 list;
  if (!ReadRequesterRecord(s, requesterRecNo, q, list)) {
    out.complete = false;
    return out;
  }
  for (std::size_t i = 0; i < list.customerList.count; ++i) {
    const int32_t r = list.Get(RequesterRecord1::customerList[i]);
    // Numbers of zero or below may lie between filled ones, so the walk skips them instead of
    // stopping.
    if (r <= 0) continue;
    CustomerRecord c;
    CustomerRecord2 c2;
    if (!ReadCustomerRecord(s, r, c, c2)) {
      out.complete = false;
      continue;
    }
    // A number past the ledger reads blank: no customer, no row.
    if (c.IsBlank() && c2.IsBlank()) continue;
    // The three parts are trimmed before joining, which keeps their padding out of the middle of
    // the address.
    std::string address;
    for (std::size_t a = 0; a < 3; ++a) address += c2.Trimmed(CustomerRecord2::address[a]);
    out.rows.push_back({r,
                        {c.Trimmed(CustomerRecord::partyNo), c.Trimmed(CustomerRecord::name),
                         c.Trimmed(CustomerRecord::reading), c2.Trimmed(CustomerRecord2::phone[0]),
                         c2.Trimmed(CustomerRecord2::postal), address, ""}});
  }
  return out;
}

PickList FarmGoodsPickList(Session& s, int32_t farmRecNo) {
  PickList out;
  out.caption = "商品リスト";
  out.tip = "商品リストから選択してください。";
  out.columns = {{"コード", 811}, {"名前", 3015}, {"", 0}};
  FarmRecord f;
  FarmRecord1 list;
  if (!ReadFarmRecord(s, farmRecNo, f, list)) {
    out.complete = false;
    return out;
  }
  for (std::size_t i = 0; i < list.goodsList.count; ++i) {
    const int32_t r = list.Get(FarmRecord1::goodsList[i]);
    if (r <= 0) continue;
    GoodsRecord g;
    if (!ReadGoodsRecord(s, r, g)) {
      out.complete = false;
      continue;
    }
    // A blank record is passed over without clearing `complete`, unlike the failed read above.
    if (g.IsBlank()) continue;
    out.rows.push_back({r, {g.Trimmed(GoodsRecord::goodsNo), g.Trimmed(GoodsRecord::goodsName), ""}});
  }
  return out;
}

}  // namespace krt::entry
