#pragma once
// What the window tests share: a program folder with a data folder and its management
// files, the program's session with a scripted operator, other programs writing the
// same file, controls found by their names, and modal windows answered while they run.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Session.h"
#include "common/Settings.h"
#include "management/KanriFile.h"
#include "support/TempDir.h"

namespace krt::test {

inline uint8_t ByteAt(const std::string& image, int recordNo, int offset) {
  return static_cast<uint8_t>(image.at(static_cast<std::size_t>(recordNo - 1) * 256 + offset));
}
inline int32_t Int32At(const std::string& image, int recordNo, int offset) {
  int32_t v;
  std::memcpy(&v, image.data() + static_cast<std::size_t>(recordNo - 1) * 256 + offset, 4);
  return v;
}

// A control of the window by its control name; fails the test when there is none.
template <class W>
W* Control(QWidget* window, const char* name) {
  W* w = window->findChild<W*>(QString::fromUtf8(name));
  EXPECT_NE(w, nullptr) << "no control " << name << " in " << window->objectName().toStdString();
  return w;
}

// One key press and release per character, as a keyboard or an input method types it
// (QTest::keyClicks knows ASCII only).
inline void TypeText(QWidget* w, const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QString ch = text.mid(i, n);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &release);
    i += n;
  }
}

inline void Click(QWidget* window, const char* button) {
  if (auto* b = Control<QPushButton>(window, button)) QTest::mouseClick(b, Qt::LeftButton);
}

// A click on a check box or option button: on its box, which a wide control's middle
// may not be.
inline void Choose(QAbstractButton* b) {
  if (b) QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(8, b->height() / 2));
}

// A real double click on a row of a list.
inline void DoubleClickRow(QListWidget* list, int row) {
  list->setCurrentRow(row);
  list->scrollToItem(list->item(row));
  QApplication::processEvents();  // the list lays its rows out late
  const QPoint at = list->visualItemRect(list->item(row)).center();
  // A double click is a click followed by the second press (Qt's test sends only that).
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline ::testing::AssertionResult Shown(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  if (!QTest::qWaitForWindowExposed(&w)) return ::testing::AssertionFailure() << "window not shown";
  return ::testing::AssertionSuccess();
}

// Once a modal window of that name runs, `act` answers it (it must close the window).
// A window that never comes, or is not closed, fails the test instead of hanging it.
inline void WhenModal(const QString& name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name && modal->isVisible()) {
      timer->stop();
      act(modal);
    } else if (clock->elapsed() > 5000) {
      timer->stop();
      ADD_FAILURE() << "no modal window " << name.toStdString();
      if (modal) modal->close();
    } else {
      return;
    }
    timer->deleteLater();
    delete clock;
  });
  timer->start(10);
}

// A program folder "prog" (its Data folder holds KANRI2) and a data folder "data" in a
// fresh temporary folder; the session of the program under test speaks to `op`.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(prog());
    s.MessageTitle = "AdminSetup";
    s.SetOperator(&op);
    s.files.SetPauseFunction([](int) {});
    DefaultFunctionKeys(s.FunctionKeyTable, 0);
  }
  void TearDown() override { s.SetOperator(nullptr); }

  std::string prog() const { return dir / "prog"; }
  std::string data() const { return dir / "data"; }
  std::string kanri() const { return dir / "data/KANRI.KRT"; }
  std::string kanri2() const { return dir / "prog/Data/KANRI2.KRT"; }
  std::string commonIni() const { return dir / "prog/Common.INI"; }

  // A data folder with a new management file for the edition, and this PC's file.
  void MakeData(int edition) {
    s.Edition = edition;
    s.FarmLabel = edition ? "農園" : "";
    s.FarmNameLabel = edition ? "農園名" : "";
    DefaultFunctionKeys(s.FunctionKeyTable, edition);
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(data());
    int err = 0;
    ASSERT_TRUE(CreateKanriFile(s, kanri(), 0, 0, err));
    std::filesystem::create_directories(prog() + "/Data");
    std::filesystem::remove(kanri2());
    Session pc(prog());
    pc.Edition = edition;
    SetDataFolderPaths(pc, data());
    ASSERT_TRUE(OpenSlot(pc, slot::kKanri2, err));
    ASSERT_TRUE(WriteDefaultPrintSettings(pc));
  }

  // Another program writes one byte of a record under the record's lock.
  void OtherProgramWrites(int32_t record, int offset, uint8_t value) {
    Session other(prog());
    int err = 0;
    ASSERT_TRUE(OpenExistingSlotFile(other, slot::kKanri, kanri(), 0, err));
    const int16_t h = other.Handle(slot::kKanri);
    ASSERT_TRUE(other.files.LockRecordRetry(h, record, err));
    ASSERT_EQ(other.files.PutBytes(h, uint64_t(record - 1) * 256 + offset, std::span<const uint8_t>(&value, 1)), 0);
    ASSERT_TRUE(other.files.UnlockRecord(h, record, err));
  }

  std::string LastMessage() const { return op.Shown().empty() ? std::string() : op.Shown().back().text; }

  TempDir dir;
  Session s{dir / "prog"};
  ScriptedOperator op;
};

}  // namespace krt::test
