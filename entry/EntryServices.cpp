/*
 * Answers each reading or address request by one of two routes, fixed when the object is built:
 * the outside helper, or the reading source and the postal-code dictionary. A failure of the
 * helper is final; no call falls back to the other route.
 */
#include "entry/EntryServices.h"

#include "common/ReadingHelper.h"
#include "common/Readings.h"
#include "common/Text.h"

namespace krt::entry {

// The source is kept by reference, so it must outlive this object.
SuiteReadings::SuiteReadings(std::string programFolder, const KanriMgmtRecord& pcEntryOptions,
                             const ReadingSource& source)
    : folder_(std::move(programFolder)), helper_(ReadingHelperChosen(pcEntryOptions)), source_(source) {}

bool SuiteReadings::NameReading(std::string_view name, std::string& reading) {
  if (helper_) return HelperReading(folder_, name, reading);
  // Built in a local, so a failed conversion leaves the caller's reading as it was.
  std::string r;
  if (!MakeFurigana(source_, name, r, kCompanyTypeRemove)) return false;
  reading = r;
  return true;
}

bool ReadingService::TypedNameReading(std::string_view name, const TypedReading& typed, std::string& reading) {
  if (typed.ReadingOf(name, reading)) return true;
  return NameReading(name, reading);
}

bool SuiteReadings::TypedNameReading(std::string_view name, const TypedReading& typed, std::string& reading) {
  if (helper_) return HelperReading(folder_, name, reading);
  return ReadingService::TypedNameReading(name, typed, reading);
}

bool SuiteReadings::AddressCandidates(std::string_view postalCode, krt::AddressCandidates& out) {
  if (helper_) return HelperAddressCandidates(folder_, postalCode, out);
  return PostalCodeCandidates(folder_, postalCode, out);
}

}  // namespace krt::entry
