#pragma once
// The HandWaybillPrint window over a fixture data folder with the per-PC print
// settings of a first start, its copies dialog answered by the test.

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>

#include "../entry/EntryFixture.h"
#include "common/ui/Twips.h"
#include "handprint/ui/HandWaybillWindow.h"

namespace krt::test {

struct HandWindowTest : ::testing::Test {
  explicit HandWindowTest(int edition = 0) : h(edition) { EXPECT_TRUE(WriteDefaultPrintSettings(h.folder.s)); }
  ui::HandWaybillWindow& Open() {
    window = std::make_unique<ui::HandWaybillWindow>(h.folder.s, h.settings, h.readings, &h.dialogs);
    window->SetCopiesAsker([this](int last, QWidget*) {
      asked.push_back(last);
      return copies;
    });
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }
  template <class W = QWidget>
  W* Find(const QString& name) {
    W* w = window->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* Edit(const char* name, int i) { return Find<QLineEdit>(ui::IndexedName(QString::fromUtf8(name), i)); }
  QAction* Menu(const char* name) { return Find<QAction>(QString::fromLatin1(name)); }
  // Typed as an input method commits it, over the whole text.
  void TypeInto(QLineEdit* e, const QString& text) {
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(e, &commit);
  }
  void Leave(QLineEdit* e) {
    e->setFocus(Qt::TabFocusReason);
    Edit("Txt_Kokyaku", 3)->setFocus(Qt::TabFocusReason);
  }
  int TopTwips(QWidget* w) { return w->mapTo(window->centralWidget(), QPoint(0, 0)).y() * ui::kTwipsPerPixel; }

  // Every file under the folder with its bytes.
  static std::map<std::string, std::string> Files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
      if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = ReadFileBytes(e.path().string());
    return out;
  }

  EntryHarness h;
  std::unique_ptr<ui::HandWaybillWindow> window;
  int copies = 1;
  std::vector<int> asked;
};

}  // namespace krt::test
