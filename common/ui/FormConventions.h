#pragma once
// The conventions every window of the suite follows, in one place: the keys of the
// function-key slots seen before the controls, Enter and the arrows between fields,
// the focused text box in light yellow and the focused control's tool tip in the
// status bar.
//
//   FormConventions form(this, PlaceStatusBar(this), session.FunctionKeyTable);
//   form.Keys().Bind(kFnRegister, [this] { Register(); });
//   form.Fields().Add(name); form.Fields().Add(postalCode);

#include <QStatusBar>
#include <QWidget>

#include "common/KanriRecords.h"
#include "common/ui/FieldNavigator.h"
#include "common/ui/FocusDecorator.h"
#include "common/ui/FunctionKeys.h"

namespace krt::ui {

class FormConventions {
 public:
  // The parts live as long as the form (they are its children).
  FormConventions(QWidget* form, QStatusBar* status, const FunctionKeyRecord& keys)
      : keys_(new FunctionKeyDispatcher(form, keys)),
        fields_(new FieldNavigator(form)),
        focus_(new FocusDecorator(form, status)) {}

  FunctionKeyDispatcher& Keys() { return *keys_; }
  FieldNavigator& Fields() { return *fields_; }
  FocusDecorator& Focus() { return *focus_; }

 private:
  FunctionKeyDispatcher* keys_;
  FieldNavigator* fields_;
  FocusDecorator* focus_;
};

// The status bar `StatusBar1` along the bottom edge of a fixed-size form (set its size
// first), 315 twips high, showing simple text.
QStatusBar* PlaceStatusBar(QWidget* form, int heightTwips = 315);

}  // namespace krt::ui
