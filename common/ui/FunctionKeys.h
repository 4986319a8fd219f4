#pragma once
// The ten function-key slots of the management file's key record. The record stores
// Windows virtual-key codes (112-127 for F1-F16, 27 for Esc); the table below is the one
// place where they meet Qt's keys.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

#include "common/KanriRecords.h"

namespace krt::ui {

struct VirtualKeyMapping {
  int virtualKey;
  int qtKey;  // Qt::Key
};
extern const VirtualKeyMapping kVirtualKeyTable[17];

// Qt key of a stored virtual-key code; 0 for a code the slots never hold (0 = no key).
int QtKeyOfVirtualKey(int virtualKey);
// Virtual-key code of a Qt key; 0 for a key that no slot can hold.
int VirtualKeyOfQtKey(int qtKey);

// The first of the listed slots whose key is the pressed one (modifiers ignored), or -1.
int SlotOfKey(const FunctionKeyRecord& table, int qtKey, std::initializer_list<int> order);

// The keys a window sees before its controls. Bind slots in the order they are to be
// compared: the first bound slot whose key matches wins; a slot bound with Pass() wins
// the comparison and lets the key go on to the control, as a slot the window ignores.
// The table is read when a key is pressed, so a changed assignment applies at once.
// On a dialog, Esc that no bound slot holds is swallowed: only the close slot's key
// closes a form of the suite.
class FunctionKeyDispatcher : public QObject {
 public:
  FunctionKeyDispatcher(QWidget* form, const FunctionKeyRecord& table);
  ~FunctionKeyDispatcher() override;

  void Bind(int slot, std::function<void()> action);
  void Pass(int slot);
  // Runs the action of the slot whose key this is; true when the key was taken.
  bool Dispatch(int qtKey);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Binding {
    int slot;
    std::function<void()> action;  // empty: the key passes on
  };
  const Binding* Find(int qtKey) const;
  bool Ours(QObject* watched) const;

  QPointer<QWidget> form_;
  const FunctionKeyRecord& table_;
  std::vector<Binding> bindings_;
};

}  // namespace krt::ui
