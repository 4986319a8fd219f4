#pragma once
// Enter and the Up and Down arrows move between a window's fields in screen order:
// Enter and Down to the next field that is shown and enabled, Up to the one before;
// at either end the focus stays. Each field lists the keys it answers (a combo box
// keeps its arrows, a list box all three); a rule may take over a move, as a window
// whose check boxes stand in for the fields they disable does.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace krt::ui {

class FieldNavigator : public QObject {
 public:
  enum Keys : int { kEnter = 1, kUp = 2, kDown = 4, kAllKeys = kEnter | kUp | kDown };
  enum class Direction { kNext, kPrevious };
  // The window's own move for a field: true when it moved the focus (or otherwise took
  // the key), false for the default move.
  using Rule = std::function<bool(QWidget* from, Direction direction)>;

  explicit FieldNavigator(QObject* parent = nullptr) : QObject(parent) {}

  // Appends a field to the screen order.
  void Add(QWidget* field, int keys = kAllKeys);
  // Replaces the screen order (fields keep the keys they were added with; new ones
  // answer all keys).
  void SetOrder(const std::vector<QWidget*>& fields);
  void SetRule(Rule rule) { rule_ = std::move(rule); }

  const std::vector<QWidget*>& Order() const { return order_; }
  // The default moves; false when no later (earlier) field can take the focus.
  bool MoveNext(QWidget* from);
  bool MovePrevious(QWidget* from);
  // A field that is shown (within its window), enabled and takes the focus.
  static bool CanTakeFocus(const QWidget* w);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QPointer<QWidget> field;
    int keys;
  };
  QWidget* FieldOf(QObject* watched) const;
  int KeysOf(const QWidget* field) const;
  void Watch(QWidget* field);
  bool Move(QWidget* from, Direction d);

  std::vector<Entry> entries_;
  std::vector<QWidget*> order_;
  Rule rule_;
};

}  // namespace krt::ui
