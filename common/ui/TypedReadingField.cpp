/*
 * Attaches an event filter to a line edit. The filter hands input-method text to a TypedReading
 * before the field takes it, and the textChanged signal then reports the resulting text.
 */
#include "common/ui/TypedReadingField.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QLineEdit>

#include "common/TypedReading.h"
#include "common/ui/QtText.h"

namespace krt::ui {

namespace {

class Follower final : public QObject {
 public:
  Follower(QLineEdit* edit, TypedReading& typed) : QObject(edit), typed_(typed) {
    // The present text is reported by hand, since textChanged tells only of later changes.
    typed_.TextChanged(U8(edit->text()));
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { typed_.TextChanged(U8(t)); });
    edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::InputMethod) {
      const auto* e = static_cast<const QInputMethodEvent*>(event);
      // One event may commit the composition and show the next one.
      if (!e->commitString().isEmpty() || e->replacementLength() > 0)
        typed_.Committing(U8(e->commitString()), e->replacementLength() > 0 || e->replacementStart() != 0);
      typed_.Composing(U8(e->preeditString()));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TypedReading& typed_;
};

}  // namespace

// The edit is the follower's parent and deletes it.
void FollowTypedReading(QLineEdit* edit, TypedReading& typed) { new Follower(edit, typed); }

}  // namespace krt::ui
