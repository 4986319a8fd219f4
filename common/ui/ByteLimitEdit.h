#pragma once
// A text box whose text never exceeds a number of CP932 bytes (a full-width character
// counts two, a half-width one one), so that it fits the record field it is stored in.
// Whatever changes the text (typing, paste, drop, an input-method commit, setText) is
// cut where it was inserted: the text already there stays, and a double-byte character
// is never split; characters CP932 has no form for are not taken. The character
// maximum of QLineEdit (setMaxLength) applies as well.

#include <QLineEdit>
#include <QString>

namespace krt::ui {

// CP932 byte count of a text.
int CpBytes(const QString& text);
// The text as CP932 will store it: a character with another form there takes that form
// (〜 becomes ～), one without any form is left out, so the box shows what the record
// will hold. `cursor`, a place in `text`, is moved to the same place in the result.
QString StorableForm(const QString& text, int* cursor = nullptr);

// The text `after` (the text `before` with something inserted or replaced) with the
// inserted part cut to what fits into `limit` bytes; `cursor` is set to the end of the
// part kept. When even the text around the insertion is too long, the whole is cut to
// its first `limit` bytes. A limit of 0 or less is no limit.
QString FitInsertion(const QString& before, const QString& after, int limit, int* cursor);

class ByteLimitEdit : public QLineEdit {
 public:
  explicit ByteLimitEdit(QWidget* parent = nullptr);
  ByteLimitEdit(int byteLimit, QWidget* parent);

  // 0 means no byte limit. A text already longer is cut to the limit.
  void SetByteLimit(int bytes);
  int ByteLimit() const { return limit_; }
  // A number field: only the digits "0" to "9" are taken, whatever brings the text
  // (a paste, an input method), and the byte limit still holds.
  void SetDigitsOnly(bool on) { digitsOnly_ = on; }
  bool DigitsOnly() const { return digitsOnly_; }

 private:
  class Validator;
  int limit_ = 0;
  bool digitsOnly_ = false;
  QString accepted_;  // the text as it stood before the change being validated
};

}  // namespace krt::ui
