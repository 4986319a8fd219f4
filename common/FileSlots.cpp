/*
 * Builds one table that gives each data file slot its base name, record length, packed size, blank
 * kind and label, and answers lookups in it by slot number. The table is filled family by family,
 * with the search files' names and slots derived from the family's layout. It is built on the
 * first lookup and never changed afterwards, so returned references stay valid.
 */
#include "common/FileSlots.h"

#include <stdexcept>
#include <vector>

namespace krt {
namespace {

// Changes the first occurrence only; a text without `from` comes back as it was.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// Both label lists are indexed unchecked, so each needs keyCount entries; only dirLabels may be
// empty, and its labels are then derived from keyLabels. For the customer family k = 2 fills slot
// 16 with TOKUIS3, 21 with TOKUIS3M and 26 with TOKUIS3S.
void AddFamilyKeys(std::vector<SlotInfo>& t, const FileFamily& f, const std::string& base,
                   const std::vector<std::string>& keyLabels, const std::vector<std::string>& dirLabels) {
  for (int k = 0; k < f.keyCount; ++k) {
    std::string n = base + "S" + std::to_string(k + 1);
    t[f.KeySlot(k)] = {n, 256, 256, BlankKind::kRecord, keyLabels[k]};
    t[f.MirrorSlot(k)] = {n + "M", 4, 4, BlankKind::kMirror, keyLabels[k] + "ミラー用"};
    std::string dirLabel = dirLabels.empty() ? Replace(keyLabels[k], "テーブル", "レコード管理用") : dirLabels[k];
    t[f.DirSlot(k)] = {n + "S", 128, 128, BlankKind::kRecord, dirLabel};
  }
}

std::vector<SlotInfo> BuildTable() {
  std::vector<SlotInfo> t(slot::kCount);
  t[slot::kKanri] = {"KANRI", 256, 256, BlankKind::kNever, "管理ファイル"};
  t[slot::kKanri2] = {"KANRI2", 256, 256, BlankKind::kNever, "管理ファイル"};

  // Records lie 256 bytes apart but a blank last one is written only to its packed 188:
  // ExtendSlotFile with count 11 ends at 9 * 256 + 188 = 2492.
  t[slot::kGoods] = {"GOODS", 256, 188, BlankKind::kRecord, "商品台帳"};
  AddFamilyKeys(t, kGoodsFamily, "GOODS", {"商品№検索テーブル", "商品コード検索テーブル", "品名検索テーブル"},
                {"商品№検索テーブルレコード情報", "商品コード検索テーブルレコード用", "品名検索テーブルレコード用"});

  const std::vector<std::string> partyKeys345 = {"電話番号検索テーブル", "E-Mail検索テーブル", "フリガナ検索テーブル"};
  auto partyKeys = [&](const std::string& k1, const std::string& k2) {
    std::vector<std::string> v = {k1, k2};
    v.insert(v.end(), partyKeys345.begin(), partyKeys345.end());
    return v;
  };

  t[slot::kCustomer] = {"TOKUI", 256, 126, BlankKind::kRecord, "顧客台帳"};
  t[slot::kCustomer2] = {"TOKUI2", 512, 392, BlankKind::kRecord, "顧客台帳2"};
  AddFamilyKeys(t, kCustomerFamily, "TOKUI", partyKeys("顧客№検索テーブル", "顧客名検索テーブル"), {});

  t[slot::kRequester] = {"IRAINUSHI", 768, 530, BlankKind::kRecord, "依頼主台帳"};
  t[slot::kRequester1] = {"IRAINUSHI1", 1024, 1024, BlankKind::kList, "依頼主台帳1"};
  AddFamilyKeys(t, kRequesterFamily, "IRAINUSHI", partyKeys("依頼主№検索テーブル", "依頼主名検索テーブル"), {});

  t[slot::kWaybillHead] = {"DHEAD", 1280, 1101, BlankKind::kRecord, "送り状頭書台帳"};
  t[slot::kWaybillLine] = {"DMEISAI", 256, 207, BlankKind::kRecord, "送り状明細台帳"};
  AddFamilyKeys(t, kWaybillFamily, "DHEAD",
                {"自社送り状№検索テーブル", "受付日検索テーブル", "お届け予定日検索テーブル", "希望日検索テーブル",
                 "顧客+受付日検索テーブル"},
                {});

  t[slot::kFarm] = {"PLACE", 768, 460, BlankKind::kRecord, "場所（農園）台帳"};
  t[slot::kFarm1] = {"PLACE1", 1024, 1024, BlankKind::kList, "場所（農園）台帳1"};
  AddFamilyKeys(t, kFarmFamily, "PLACE", partyKeys("場所（農園）№検索テーブル", "場所（農園）名検索テーブル"), {});
  return t;
}

}  // namespace

const SlotInfo& SlotInfoOf(int s) {
  static const std::vector<SlotInfo> table = BuildTable();
  static const SlotInfo none;
  if (s < 0 || s >= slot::kCount) throw std::out_of_range("file slot out of range");
  // Tested before the next line, which would otherwise answer none for second handles: slot 112
  // reads entry 12, while 80-99 and 180-255 hold no file.
  if (s >= slot::kWrite && s < slot::kWrite + slot::kFirstDataSlots) return table[static_cast<std::size_t>(s - slot::kWrite)];
  if (s >= slot::kFirstDataSlots) return none;
  return table[static_cast<std::size_t>(s)];
}

}  // namespace krt
