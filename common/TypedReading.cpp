#include "common/TypedReading.h"

#include "common/KanaWidth.h"
#include "common/Readings.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace krt {

namespace {

std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char ch = DecodeUtf8At(text, i);
    out.push_back(ch.ok ? ch.c : U'\uFFFD');
    i += ch.len;
  }
  return out;
}

// Hiragana, katakana (with the long-vowel mark and the middle dot) in either width.
bool IsKana(char32_t c) {
  return (c >= 0x3041 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF) || (c >= 0xFF65 && c <= 0xFF9F);
}

// A letter of the romaji still being typed, as the input method shows it (full-width
// in a kana mode, ASCII in some set-ups).
bool IsLatinLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

bool IsSpace(char32_t c) { return c == U' ' || c == 0x3000; }

bool AllSpaces(std::string_view text) {
  if (text.empty()) return false;
  for (char32_t c : CodePoints(text))
    if (!IsSpace(c)) return false;
  return true;
}

}  // namespace

void TypedReading::Composing(std::string_view preedit) {
  preedit_ = std::string(preedit);
  if (preedit.empty()) {
    kana_.clear();
    kanaKnown_ = false;
    return;
  }
  const std::vector<char32_t> cs = CodePoints(preedit);
  std::size_t kana = 0;
  while (kana < cs.size() && IsKana(cs[kana])) ++kana;
  if (kana == cs.size()) {
    // Still kana: the reading so far.
    kana_ = preedit_;
    kanaKnown_ = true;
    return;
  }
  std::size_t latin = kana;
  while (latin < cs.size() && IsLatinLetter(cs[latin])) ++latin;
  if (latin == cs.size()) {
    // Kana and the letters of a syllable not yet complete. A lone n at the end becomes
    // "ん" when the composition is converted; any other unfinished syllable leaves the
    // reading unknown until kana stand there again.
    const char32_t last = cs.back();
    const bool n = latin == kana + 1 && (last == U'n' || last == U'N' || last == 0xFF4E || last == 0xFF2E);
    if (n && kana > 0) {
      std::string k;
      for (std::size_t i = 0; i < kana; ++i) AppendUtf8(k, cs[i]);
      kana_ = k + "ん";
      kanaKnown_ = true;
    } else {
      kanaKnown_ = false;
    }
    return;
  }
  // Anything else is the converted composition: the kana before it stay its reading.
}

void TypedReading::Committing(std::string_view committed, bool replacesText) {
  Pending p;
  p.text = std::string(committed);
  if (!replacesText && !committed.empty()) {
    if (committed == preedit_ && kanaKnown_ && !kana_.empty()) {
      // A reading has at least one kana for every character it reads; a commit longer
      // than its kana was completed from the input method's predictions, not typed.
      if (CodePoints(kana_).size() >= CodePoints(committed).size()) {
        p.kana = kana_;
        p.explained = true;
      }
    } else if (preedit_.empty() && AllSpaces(committed)) {
      // A space between the parts of a name, committed without a composition.
      for (std::size_t i = 0, n = CodePoints(committed).size(); i < n; ++i) p.kana += ' ';
      p.explained = true;
    }
  }
  pending_ = std::move(p);
  preedit_.clear();
  kana_.clear();
  kanaKnown_ = false;
}

void TypedReading::TextChanged(std::string_view text) {
  if (text == text_) {
    pending_.reset();
    return;
  }
  if (text.empty()) {
    // An empty field: whatever comes next can be followed from its start.
    segments_.clear();
    broken_ = false;
    text_.clear();
    pending_.reset();
    return;
  }
  const bool whole = !broken_ && Joined() == text_;
  if (pending_) {
    Pending p = std::move(*pending_);
    pending_.reset();
    if (p.explained && whole && text == text_ + p.text) {
      segments_.push_back({std::move(p.text), std::move(p.kana)});
      text_ = std::string(text);
    } else {
      Drop(text);
    }
    return;
  }
  if (!broken_ && text.size() < text_.size() && std::string_view(text_).substr(0, text.size()) == text) {
    // Deleted from the end: the compositions still whole stay.
    text_ = std::string(text);
    std::size_t kept = 0, length = 0;
    while (kept < segments_.size() && length + segments_[kept].text.size() <= text_.size())
      length += segments_[kept++].text.size();
    segments_.resize(kept);
    return;
  }
  if (whole && text.size() > text_.size() && text.substr(0, text_.size()) == text_ &&
      AllSpaces(text.substr(text_.size()))) {
    // A space typed past the input method between the parts of the name.
    const std::string added(text.substr(text_.size()));
    segments_.push_back({added, std::string(CodePoints(added).size(), ' ')});
    text_ = std::string(text);
    return;
  }
  Drop(text);
}

void TypedReading::Drop(std::string_view text) {
  segments_.clear();
  broken_ = true;
  text_ = std::string(text);
}

std::string TypedReading::Joined() const {
  std::string out;
  for (const Segment& s : segments_) out += s.text;
  return out;
}

bool TypedReading::ReadingOf(std::string_view name, std::string& reading) const {
  if (broken_ || segments_.empty() || Joined() != text_) return false;
  if (TrimSpaces(name) != TrimSpaces(text_)) return false;
  std::string kana;
  for (const Segment& s : segments_) {
    if (AllSpaces(s.text)) {
      kana += s.kana;
      continue;
    }
    std::string rest;
    RemoveCompanyType(s.text, rest);
    if (rest == s.text) {
      kana += s.kana;
    } else if (!TrimSpaces(rest).empty()) {
      // A company-type word typed together with more of the name: which kana are the
      // word's is not known.
      return false;
    }
  }
  std::string r = TrimSpaces(ToHalfWidthKatakana(kana));
  if (r.empty()) return false;
  reading = std::move(r);
  return true;
}

}  // namespace krt
