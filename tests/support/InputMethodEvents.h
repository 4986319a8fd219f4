#pragma once
// The events a Japanese input method sends a text field while a name is typed in
// romaji: the composition as it grows (kana, with the letters of an unfinished
// syllable), the converted candidate, then the commit of it; and the operator's other
// edits a name field meets (a paste, a deletion in the middle, the cursor moved).

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace krt::test {

inline void SendPreedit(QWidget* w, const QString& preedit) {
  QList<QInputMethodEvent::Attribute> attrs;
  attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1);
  QInputMethodEvent e(preedit, attrs);
  QApplication::sendEvent(w, &e);
}

inline void SendCommit(QWidget* w, const QString& text) {
  QInputMethodEvent e;
  e.setCommitString(text);
  QApplication::sendEvent(w, &e);
}

// One part typed: each composition in turn, the converted candidate (when it differs
// from the last composition), and its commit.
inline void TypePart(QWidget* w, const QStringList& preedits, const QString& converted) {
  for (const QString& p : preedits) SendPreedit(w, p);
  if (preedits.isEmpty() || preedits.back() != converted) SendPreedit(w, converted);
  SendCommit(w, converted);
}

// The operator's steps on a name field, as a table of cases names them.
using FieldSteps = std::function<void(QLineEdit*)>;

// 山田 typed "yamada" and converted.
inline void TypeYamada(QLineEdit* e) {
  TypePart(e, {QStringLiteral("ｙ"), QStringLiteral("や"), QStringLiteral("やｍ"), QStringLiteral("やま"),
               QStringLiteral("やまｄ"), QStringLiteral("やまだ")},
           QStringLiteral("山田"));
}

// A paste of `text` where the cursor stands.
inline void Paste(QLineEdit* e, const QString& text) { e->insert(text); }

// Backspace at position `at`: the character before it goes.
inline void DeleteBefore(QLineEdit* e, int at) {
  e->setCursorPosition(at);
  e->backspace();
  e->end(false);
}

}  // namespace krt::test
