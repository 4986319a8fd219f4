#pragma once
// Readings (furigana) of names in half-width katakana, word by word, and the handling of
// the company-type word ("株式会社", "(株)", "有限会社", ...) of a name.

#include <string>
#include <string_view>

#include "common/ReadingSource.h"

namespace krt {

// What the reading does with the company-type word of a name.
enum CompanyTypeMode : int {
  kCompanyTypeKeep = 0,
  kCompanyTypeRemove = 1,
  kCompanyTypeExpand = 2,
  kCompanyTypeAbbreviate = 3,
};

// The reading of a name: words at half-width spaces (else full-width ones) read one by
// one and joined with one half-width space; a word the source cannot read whole is
// read in leading pieces. The company-type word is handled by the mode first. With
// mode kCompanyTypeRemove a word that is nothing but a company-type word is left out
// together with its space. Of a name of two words the first is read as a family name
// and the second as a given name where the dictionary has them so.
// False, with the reading untouched, when the source has no readings at all, when a
// word (or a piece of one) cannot be read, or when nothing is read, so a reading the
// operator typed is never replaced by nothing or by part of the name.
bool MakeFurigana(const ReadingSource& source, std::string_view name, std::string& reading, int mode);
bool MakeFurigana(std::string_view name, std::string& reading, int mode);  // SystemReadingSource()

// The reading of one word after the company-type handling of the mode, in half-width
// katakana; true with the empty text when the source has none; false when the source
// is not available.
// The word's variant kanji are read as their common forms (髙 as 高, 﨑 as 崎), and a
// word the dictionary has as a person's name takes that reading before any other.
bool GetWordReading(const ReadingSource& source, std::string_view word, std::string& reading, int mode);
bool GetWordReading(const ReadingSource& source, std::string_view word, std::string& reading, int mode,
                    NamePart part);

// The text with the variant kanji of the CP932 extensions (and a few old forms that
// surnames keep) replaced by the common forms the dictionary knows: 髙 高, 﨑 崎, 濵 浜,
// 德 徳, the compatibility ideographs by their unified ones.
std::string FoldVariantKanji(std::string_view text);

// The first company-type word of the table (in table order, not the leftmost in the
// text) found in the text, with ASCII parentheses and half-width forms found as their
// full-width ones, replaced by one space (remove), its group's full form (expand) or
// its group's short form (abbreviate); the result trimmed of spaces. A text without
// such a word comes back unchanged. Always true.
bool RemoveCompanyType(std::string_view text, std::string& result);
bool ExpandCompanyType(std::string_view text, std::string& result);
bool AbbreviateCompanyType(std::string_view text, std::string& result);

}  // namespace krt
