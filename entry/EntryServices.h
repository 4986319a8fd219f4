#pragma once
// What the entry logic asks of the world around it, each behind a small interface so
// that a window, another program or a test can stand in: readings of names and
// addresses of postal codes, and the lookup dialogs and pick lists.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/KanriRecords.h"
#include "common/PostalCodes.h"
#include "common/ReadingSource.h"
#include "common/TypedReading.h"

namespace krt::entry {

class ReadingService {
 public:
  virtual ~ReadingService() = default;
  // The reading of a name in half-width katakana (company-type words left out); false
  // when none could be had, and the reading field then stays as it is.
  virtual bool NameReading(std::string_view name, std::string& reading) = 0;
  // The reading of a name in a name field: what the input method's compositions in the
  // field give for it (`typed`), else NameReading.
  virtual bool TypedNameReading(std::string_view name, const TypedReading& typed, std::string& reading);
  // The address candidates of a postal code; false when nothing could be asked.
  virtual bool AddressCandidates(std::string_view postalCode, krt::AddressCandidates& out) = 0;
};

// The suite's readings: the outside helper program when the per-PC entry options choose
// it, else the input method (the reading typed, else the reading source, MeCab) and the
// postal-code dictionary beside the programs.
class SuiteReadings final : public ReadingService {
 public:
  SuiteReadings(std::string programFolder, const KanriMgmtRecord& pcEntryOptions,
                const ReadingSource& source = SystemReadingSource());
  bool NameReading(std::string_view name, std::string& reading) override;
  // With the outside helper chosen it reads every name; the input method's compositions
  // are not asked then.
  bool TypedNameReading(std::string_view name, const TypedReading& typed, std::string& reading) override;
  bool AddressCandidates(std::string_view postalCode, krt::AddressCandidates& out) override;
  bool HelperChosen() const { return helper_; }

 private:
  std::string folder_;
  bool helper_;
  const ReadingSource& source_;
};

// The lookup dialogs and pick lists the fields open. Each returns the chosen record
// number, 0 when the operator closed it without a choice (or none is available).
class EntryDialogs {
 public:
  virtual ~EntryDialogs() = default;
  virtual int32_t PickCustomer() { return 0; }
  virtual int32_t PickRequester() { return 0; }
  virtual int32_t PickFarm() { return 0; }
  virtual int32_t PickGoods() { return 0; }
  virtual int32_t PickWaybill() { return 0; }
  // The customers of a requester (IRAINUSHI record number).
  virtual int32_t PickRequesterCustomer(int32_t /*requesterRecNo*/) { return 0; }
  // The designated goods of a farm (PLACE record number).
  virtual int32_t PickFarmGoods(int32_t /*farmRecNo*/) { return 0; }
};

}  // namespace krt::entry
