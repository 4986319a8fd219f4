/*
 * Turns two byte records, one of stop flags and one of places, into tables that can be walked by
 * entry position or by field number. Build sorts a group's items by place and expands each into
 * its fields. Link then derives the by-field arrays from the finished by-entry ones, so it has to
 * run after the last entry has been added. The edition decides which groups are filled; the others
 * keep their default state with built false.
 */
#include "entry/FieldOrder.h"

#include <algorithm>

namespace krt::entry {

namespace {

struct ItemFields {
  int item;                 // position in the group
  std::vector<int16_t> fields;
};

uint8_t ByteAt(const KanriByteRecord& r, int i) { return r.Get(KanriByteRecord::v[static_cast<std::size_t>(i)]); }

// Entries of one group: items by place, ties and out-of-range places in item order.
void Build(FieldOrderTable& t, int base, const std::vector<ItemFields>& items, int fieldRange,
           const KanriByteRecord& stop, const KanriByteRecord& order) {
  const int n = static_cast<int>(items.size());
  std::vector<std::pair<int, int>> keyed;  // (place or n for out of range, index in items)
  for (int k = 0; k < n; ++k) {
    int place = ByteAt(order, base + items[static_cast<std::size_t>(k)].item);
    // In a group of 5 items a stored place of 7 becomes key 5 and sorts behind places 0 to 4.
    keyed.emplace_back(place < n ? place : n, k);
  }
  // The sort must be stable: keys 1, 0, 1 for items 0, 1, 2 have to give the order 1, 0, 2.
  std::stable_sort(keyed.begin(), keyed.end(), [](auto a, auto b) { return a.first < b.first; });
  t = {};
  t.stopFlagOf.assign(static_cast<std::size_t>(fieldRange), 0);
  t.nextFieldOf.assign(static_cast<std::size_t>(fieldRange), 0);
  for (auto [place, k] : keyed) {
    const auto& it = items[static_cast<std::size_t>(k)];
    int16_t flag = ByteAt(stop, base + it.item);
    for (int16_t f : it.fields) {
      t.fieldAt.push_back(f);
      t.stopFlagAt.push_back(flag);
    }
  }
  t.built = true;
}

void Link(FieldOrderTable& t) {
  for (std::size_t e = 0; e < t.fieldAt.size(); ++e) {
    auto f = static_cast<std::size_t>(t.fieldAt[e]);
    t.nextFieldOf[f] = e + 1 < t.fieldAt.size() ? t.fieldAt[e + 1] : int16_t{-1};
    t.stopFlagOf[f] = t.stopFlagAt[e];
  }
}

std::vector<ItemFields> Single(int count) {
  std::vector<ItemFields> v;
  for (int i = 0; i < count; ++i) v.push_back({i, {static_cast<int16_t>(i)}});
  return v;
}

}  // namespace

FieldOrderTables BuildFieldOrderTables(int edition, int lineCount, const KanriByteRecord& stop,
                                       const KanriByteRecord& order) {
  FieldOrderTables t;
  Build(t.header, 0, Single(2), 2, stop, order);
  Link(t.header);
  // Item 7 covers fields 7, 8 and 9, which therefore stay together and share one stop flag; item
  // 8, element 33 of both records, is field 10.
  Build(t.customer, 25,
        {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}, {6, {6}}, {7, {7, 8, 9}}, {8, {10}}}, 11, stop,
        order);
  Link(t.customer);
  Build(t.requester, 50, {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}, {6, {6}}, {7, {7, 8}}}, 9,
        stop, order);
  Link(t.requester);
  if (edition == 1) {
    Build(t.place, 75, Single(5), 5, stop, order);
    Link(t.place);
    Build(t.placeDetail, 100, Single(5), 5, stop, order);
    Link(t.placeDetail);
    return t;
  }
  const int lines = std::max(lineCount, 1);
  Build(t.goods, 75, Single(14), 14 * lines, stop, order);
  for (int l = 1; l < lines; ++l)
    for (int k = 0; k < 14; ++k) {
      t.goods.fieldAt.push_back(static_cast<int16_t>(t.goods.fieldAt[static_cast<std::size_t>(k)] + 14 * l));
      t.goods.stopFlagAt.push_back(t.goods.stopFlagAt[static_cast<std::size_t>(k)]);
    }
  Link(t.goods);
  // Fields 9 to 13 belong to no item here and keep the zeros Build assigned.
  Build(t.option, 100,
        {{0, {0}}, {1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}, {6, {6, 7}}, {7, {8}}, {13, {14}}}, 15, stop,
        order);
  Link(t.option);
  return t;
}

}  // namespace krt::entry
