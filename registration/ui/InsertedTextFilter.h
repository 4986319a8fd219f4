#pragma once
// What a registration box takes when text arrives at once (a paste, a drop, an
// input-method commit): only text whose every character its character kind allows, as
// each typed key is checked. The box's own byte limit then cuts what it takes.
//
//   FilterInsertedText(edit, [this, i] { return form_.CharKindOf(i); });

#include <functional>

class QLineEdit;

namespace krt::ui {

// Puts the check in front of the validator the box already has (its byte limit).
void FilterInsertedText(QLineEdit* edit, std::function<int()> charKind);

}  // namespace krt::ui
