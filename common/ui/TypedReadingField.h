#pragma once
// A name field followed by a TypedReading (common/TypedReading.h): what the input
// method shows and commits in the field, seen before the field takes it, and every
// change of its text, however it came. Every program that fills readings of names
// follows its name fields with this one layer:
//
//   FollowTypedReading(nameEdit, core.TypedName(party));

class QLineEdit;

namespace krt {
class TypedReading;
}

namespace krt::ui {

// The field feeds `typed` from now on, starting from the text it holds; `typed` must
// outlive the field's events (the field's owner keeps both).
void FollowTypedReading(QLineEdit* edit, krt::TypedReading& typed);

}  // namespace krt::ui
