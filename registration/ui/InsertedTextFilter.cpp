/*
 * Holds text that enters a line edit to the character kind of its item. A validator compares the
 * box's new text with the text it showed last, examines just the part that differs, and hands what
 * passes to the validator the box had before.
 */
#include "registration/ui/InsertedTextFilter.h"

#include <QLineEdit>
#include <QValidator>

#include "common/Text.h"
#include "common/ui/QtText.h"
#include "registration/PartyForm.h"

namespace krt::ui {

namespace {

class InsertedTextValidator final : public QValidator {
 public:
  InsertedTextValidator(QLineEdit* edit, std::function<int()> kind, const QValidator* next)
      : QValidator(edit), kind_(std::move(kind)), next_(next), shown_(edit->text()) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
  }
  State validate(QString& input, int& pos) const override {
    // The box has already taken the change: the inserted part is what differs from the
    // text it showed last.
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(shown_.size(), input.size());
    while (prefix < shorter && shown_[prefix] == input[prefix]) ++prefix;
    // Stops at shorter - prefix so that no character counts twice: "11" becoming "111" gives
    // prefix 2, suffix 0 and one inserted "1".
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && shown_[shown_.size() - 1 - suffix] == input[input.size() - 1 - suffix])
      ++suffix;
    const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
    // A pure deletion, "123" to "13", inserts nothing and skips the kind check.
    if (!inserted.isEmpty()) {
      const int kind = kind_();
      for (const std::string& ch : SplitUtf8Chars(U8(inserted)))
        if (!TypedCharacterAllowed(kind, ch)) return Invalid;
    }
    return next_ ? next_->validate(input, pos) : Acceptable;
  }
  void fixup(QString& input) const override {
    if (next_) next_->fixup(input);
  }

 private:
  std::function<int()> kind_;
  const QValidator* next_;
  QString shown_;
};

}  // namespace

void FilterInsertedText(QLineEdit* edit, std::function<int()> charKind) {
  // The old validator is fetched before setValidator replaces it.
  edit->setValidator(new InsertedTextValidator(edit, std::move(charKind), edit->validator()));
}

}  // namespace krt::ui
