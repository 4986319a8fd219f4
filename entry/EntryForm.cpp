#include "entry/EntryForm.h"

namespace krt::entry {

EntryForm::EntryForm(int edition) : edition_(edition == 1 ? 1 : 0) {
  auto make = [&](FieldGroup g, int n) { fields_[static_cast<std::size_t>(g)].assign(static_cast<std::size_t>(n), {}); };
  make(FieldGroup::kOwnNo, 1);
  make(FieldGroup::kHeader, 2);
  make(FieldGroup::kCustomer, 11);
  make(FieldGroup::kRequester, 9);
  make(FieldGroup::kGoods, 14 * LineCount());
  make(FieldGroup::kOption, 15);
  make(FieldGroup::kPlace, 5);
  make(FieldGroup::kPlaceDetail, 5);
  // Fields the screen never shows: FAX and tax flag of the parties, goods columns 3-13,
  // the amounts but the total.
  At({FieldGroup::kCustomer, 5}).visible = false;
  At({FieldGroup::kCustomer, 10}).visible = false;
  At({FieldGroup::kRequester, 5}).visible = false;
  for (int l = 0; l < LineCount(); ++l)
    for (int c = 3; c < 14; ++c) At({FieldGroup::kGoods, 14 * l + c}).visible = false;
  for (int n = 9; n <= 13; ++n) At({FieldGroup::kOption, n}).visible = false;
  for (int n : {kOptDesiredTime, kOptGoodsKind, kOptLeisure, kOptCool}) At({FieldGroup::kOption, n}).isList = true;
  for (int n : {kDetailDesiredTime, kDetailCool}) At({FieldGroup::kPlaceDetail, n}).isList = true;
  // The blocks of the other edition are not shown at all.
  auto hide = [&](FieldGroup g) {
    for (auto& f : fields_[static_cast<std::size_t>(g)]) f.visible = false;
  };
  if (edition_ == 1) {
    hide(FieldGroup::kGoods);
    hide(FieldGroup::kOption);
  } else {
    hide(FieldGroup::kPlace);
    hide(FieldGroup::kPlaceDetail);
  }
}

bool EntryForm::SetFocus(FieldRef f) {
  if (!Usable(f)) return false;
  focus_ = f;
  return true;
}

}  // namespace krt::entry
