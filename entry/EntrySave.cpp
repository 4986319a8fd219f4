/*
 * Saves, deletes or detaches the current waybill through the shared buffers_ and currentRecordNo_,
 * then refreshes the screen.
 */
#include "entry/EntryCore.h"

namespace krt::entry {

SaveResult EntryCore::Save() {
  SaveRequest request;
  request.edition = settings_.edition;
  request.changedIsNewIssue = settings_.Option(59) == 1;
  if (settings_.edition != 1) request.deliveryKindText = form_.Text({FieldGroup::kOption, 0});
  request.today = today_();
  // Outside edition 1 this is true without HasAnyData being asked.
  request.farmHasData = settings_.edition != 1 || HasAnyData();
  SaveResult r = SaveWaybill(s_, buffers_, currentRecordNo_, request);
  // Redrawn whatever the result, so a failed save also refreshes the screen.
  ShowWaybill();
  return r;
}

DeleteResult EntryCore::Delete() {
  DeleteResult r = DeleteWaybill(s_, currentRecordNo_, buffers_.LineCount());
  if (r.deleted) NewWaybill();
  return r;
}

void EntryCore::KeepAsNew() {
  buffers_.ReuseAsNew();
  currentRecordNo_ = 0;
  ShowWaybill();
}

}  // namespace krt::entry
