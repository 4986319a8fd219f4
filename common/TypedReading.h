#pragma once
// The reading of a name as the operator typed it through the input method. A Japanese
// input method shows what is being typed as its composition: kana first, then, once
// the operator converts, the chosen kanji, which it commits into the field. The kana of
// each composition before its conversion, joined in the order the compositions were
// committed, is the reading of the name, without a dictionary's guess.
//
// One object follows one name field. It is fed what the input method shows and commits
// and every change of the field's text (whatever made it); a change the compositions do
// not account for (a paste, a key typed past the input method, a deletion or an
// insertion inside the name, a name put there by the program, a commit that is not the
// composition shown) drops what was captured until the field is empty again. Deleting
// from the end keeps the compositions still whole, so a name corrected at its end by
// typing the last part anew reads right.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

class TypedReading {
 public:
  // The input method shows this composition; empty when it shows none (the operator
  // cancelled it, or it was committed).
  void Composing(std::string_view preedit);
  // The input method commits this text for its composition; `replacesText` when it also
  // replaces text already in the field. The change of the field's text that follows is
  // judged by it.
  void Committing(std::string_view committed, bool replacesText = false);
  // The field's text is now `text`.
  void TextChanged(std::string_view text);

  // The reading of `name` in half-width katakana, as the reading fields hold it, when
  // the compositions account for the whole of it (spaces at its ends aside): each typed
  // space one half-width space, a part that is only a company-type word ("株式会社",
  // "(株)", ...) left out as the dictionary's reading leaves it out. False when nothing
  // is captured for that text (the caller asks the dictionary then).
  bool ReadingOf(std::string_view name, std::string& reading) const;

 private:
  struct Segment {
    std::string text;  // as committed into the field
    std::string kana;  // what it reads (full- or half-width kana, spaces)
  };
  struct Pending {
    std::string text;
    std::string kana;
    bool explained = false;
  };
  std::string Joined() const;
  void Drop(std::string_view text);

  std::vector<Segment> segments_;
  std::string text_;     // the field's text as last seen
  bool broken_ = false;  // an unexplained change: nothing is captured until the field is empty
  // The composition shown now: its text, and its kana when they are known.
  std::string preedit_;
  std::string kana_;
  bool kanaKnown_ = false;
  std::optional<Pending> pending_;  // a commit whose text change is still to come
};

}  // namespace krt
