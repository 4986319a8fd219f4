/*
 * Holds a line edit to a CP932 byte limit through a validator that rewrites the text instead of
 * refusing it. A change is first brought into storable form, then compared with the last accepted
 * text to find the inserted part, and just that part is shortened. Once the line edit reports the
 * new text, it becomes the base for the next comparison.
 */
#include "common/ui/ByteLimitEdit.h"

#include <QValidator>
#include <algorithm>

#include "common/Cp932.h"
#include "common/Text.h"
#include "common/ui/QtText.h"

namespace krt::ui {

int CpBytes(const QString& text) { return LenAnsi(U8(text)); }

namespace {

// Whole characters from the start of `text` that fit into `room` bytes.
QString LeadingFit(const QString& text, int room) {
  qsizetype end = 0;
  int used = 0;
  while (end < text.size()) {
    // A surrogate pair is taken as one step, so it is kept or dropped whole.
    qsizetype next = end + ((text[end].isHighSurrogate() && end + 1 < text.size()) ? 2 : 1);
    const int bytes = CpBytes(text.mid(end, next - end));
    // Stops at the first character that does not fit instead of trying later ones: "あb" with room
    // for 1 byte gives an empty text, not "b".
    if (used + bytes > room) break;
    used += bytes;
    end = next;
  }
  return text.left(end);
}

}  // namespace

QString StorableForm(const QString& text, int* cursor) {
  QString out;
  out.reserve(text.size());
  const qsizetype at = cursor ? *cursor : 0;
  qsizetype newCursor = at;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QString ch = text.mid(i, n);
    const std::string bytes = ToCp932(U8(ch));
    // "?" is also the converter's answer for a character it cannot map, so it counts as a real one
    // only if the source was "?".
    const bool none = bytes == "?" && ch != u'?';
    const QString stored = none ? QString() : Q(FromCp932(bytes));
    out += stored;
    // Only characters before the cursor shift it: dropping a surrogate pair there moves it from 5
    // to 3.
    if (i < at) newCursor += stored.size() - n;
    i += n;
  }
  if (cursor) *cursor = static_cast<int>(newCursor);
  return out;
}

// With before "abcd", after "abXYcd" and limit 5, prefix and suffix are 2 each, leaving room for 1
// byte: the result is "abXcd" with the cursor at 3.
QString FitInsertion(const QString& before, const QString& after, int limit, int* cursor) {
  if (limit <= 0 || CpBytes(after) <= limit) return after;
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // Two different pairs can share their first half; stepping back keeps the boundary out of the
  // middle of a pair.
  if (prefix > 0 && after[prefix - 1].isHighSurrogate()) --prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  if (suffix > 0 && after[after.size() - suffix].isLowSurrogate()) --suffix;

  const QString head = after.left(prefix);
  const QString tail = after.right(suffix);
  const int room = limit - CpBytes(head) - CpBytes(tail);
  if (room < 0) {
    QString cut = LeadingFit(after, limit);
    if (cursor) *cursor = static_cast<int>(cut.size());
    return cut;
  }
  const QString kept = LeadingFit(after.mid(prefix, after.size() - prefix - suffix), room);
  if (cursor) *cursor = static_cast<int>(prefix + kept.size());
  return head + kept + tail;
}

class ByteLimitEdit::Validator : public QValidator {
 public:
  explicit Validator(ByteLimitEdit* edit) : QValidator(edit), edit_(edit) {}
  State validate(QString& input, int& pos) const override {
    // Invalid refuses a typed or pasted change as a whole: pasting "12a" adds nothing, not "12".
    if (edit_->digitsOnly_)
      for (QChar c : input)
        if (c < u'0' || c > u'9') return Invalid;
    int cursor = pos;
    QString fitted = FitInsertion(edit_->accepted_, StorableForm(input, &cursor), edit_->limit_, &cursor);
    if (fitted != input) {
      input = fitted;
      pos = cursor;
    }
    return Acceptable;
  }

 private:
  ByteLimitEdit* edit_;
};

ByteLimitEdit::ByteLimitEdit(QWidget* parent) : ByteLimitEdit(0, parent) {}

ByteLimitEdit::ByteLimitEdit(int byteLimit, QWidget* parent) : QLineEdit(parent), limit_(byteLimit) {
  setValidator(new Validator(this));
  // textChanged comes after validation, so while validate() runs accepted_ still holds the earlier
  // text.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
}

void ByteLimitEdit::SetByteLimit(int bytes) {
  // Set before setText, whose validation reads the new limit.
  limit_ = bytes;
  if (limit_ > 0 && CpBytes(text()) > limit_) setText(LeadingFit(text(), limit_));
}

}  // namespace krt::ui
