#pragma once
// Small text helpers shared by every program: how a fixed field becomes a working
// text, and lengths and cuts counted in CP932 bytes (a full-width character counts two).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

// Trim modes of FieldText.
enum TrimMode : int { kTrimNone = 0, kTrimBoth = 1, kTrimLeft = 2, kTrimRight = 3 };

// The text of a fixed-length field: cut at its first NUL, then trimmed of half-width
// spaces by the mode. Any other mode gives the empty text.
std::string FieldText(std::string_view text, int mode);

// The CP932 bytes of a stored field's text, FieldText(FromCp932(raw), kTrimRight) as
// ToCp932 writes it, made from the stored bytes without the round trip: what a search
// key's text and a list's shown text are built from.
std::string StoredTextBytes(std::string_view raw);

std::string TrimSpaces(std::string_view text);
// The same as a view into the text, for a caller that keeps no copy.
std::string_view TrimmedSpaces(std::string_view text);
std::string TrimLeftSpaces(std::string_view text);
std::string TrimRightSpaces(std::string_view text);

// Number of bytes of the text's CP932 form.
int LenAnsi(std::string_view text);

// The first n CP932 bytes of the text; the cut never splits a double-byte character,
// so the result may be one byte shorter than n.
std::string LeftAnsi(std::string_view text, int n);

// The last n CP932 bytes of the text, starting on a character boundary.
std::string RightAnsi(std::string_view text, int n);

// From the candidates of a postal-code conversion, the first one that begins with a
// prefecture name; the empty text when none does.
std::string PickAddressCandidate(const std::vector<std::string>& candidates);

// True when the text begins with one of the 47 prefecture names.
bool StartsWithPrefecture(std::string_view text);

// Splits an address after its county (郡), else city (市), else ward (区) mark, the last
// occurrence of the mark winning. When the address holds none of the marks the head is the
// whole address and the rest is left as the caller had it. Always true.
bool SplitCity(std::string_view address, std::string& head, std::string& rest);

// The split of an address whose prefecture and city are known (cityHead, e.g. from the
// postal-code dictionary): the marks are looked for in cityHead alone, so a town whose
// name holds 市, 区 or 郡 (千葉県市川市市川) never moves the split, and 郡 counts only in a
// town or village of a county, so a city named with it (福島県郡山市) stays whole. When
// cityHead is empty or does not begin the address, the split is that of SplitCity
// above. Always true.
bool SplitCity(std::string_view address, std::string_view cityHead, std::string& head, std::string& rest);

// UTF-8 helpers used by the byte-counting code.
std::vector<std::string> SplitUtf8Chars(std::string_view text);

}  // namespace krt

namespace krt {
// A text that reads as a decimal number (optional sign, digits, optional fraction,
// optional exponent as in "1e3", surrounding spaces allowed), as the settings and
// amount fields accept it. The point is always "."; the locale plays no part.
std::optional<double> ParseNumeric(std::string_view text);
// Rounds halves to the even number, as whole-number conversions of settings do.
long long RoundHalfEven(double v);
}  // namespace krt
