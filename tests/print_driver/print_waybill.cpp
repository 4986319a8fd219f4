// A test driver, not a program of the suite: prints one stored waybill of a data set
// through the print engine, into a PDF file or onto the printer its kind's settings
// name, and marks it printed when that succeeded.
//
//   print_waybill PROGRAM_FOLDER RECORD_NO [OUT.pdf] [--mark]
//
// PROGRAM_FOLDER holds "Common.INI" (the data folder) and the per-PC "Data/KANRI2.KRT".

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/ui/ScreenFonts.h"
#include "printing/ui/WaybillPrinting.h"

namespace {

// Messages go to the terminal; questions get their default answers.
class TerminalOperator final : public krt::Operator {
 public:
  krt::MsgAnswer Ask(const krt::OperatorMessage& m) override {
    std::fprintf(stderr, "%s\n", m.text.c_str());
    return m.defaultAnswer;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER RECORD_NO [OUT.pdf] [--mark]\n", argv[0]);
    return 2;
  }
  // The driver shows no window: it runs where there is no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  krt::ui::InstallFontSubstitutes();
  TerminalOperator op;
  krt::Session s(argv[1]);
  s.MessageTitle = "print_waybill";
  s.SetOperator(&op);
  std::string pdf;
  bool mark = false;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--mark")
      mark = true;
    else
      pdf = argv[i];
  }
  if (!krt::SetupDataFolder(s, false)) return 1;
  bool isFile = false;
  if (!krt::PathExists(s.DataFolder + "KANRI.KRT", isFile)) {
    op.Tell(s.MessageTitle, "管理台帳登録を先に行って下さい。", krt::MsgIcon::kWarning);
    return 1;
  }
  krt::ReadGoodsInfoSettings(s);
  krt::ReadPrintAdjustIni(s);
  if (!krt::OpenKanriFiles(s) || !krt::OpenWaybillFileSet(s) || !krt::WriteDefaultPrintSettings(s)) {
    op.Tell(s.MessageTitle, "ファイルがオープンできません。", krt::MsgIcon::kWarning);
    return 1;
  }
  const int32_t record = std::atoi(argv[2]);
  const bool ok = mark ? krt::ui::PrintAndMarkWaybill(s, record, {pdf}) : krt::ui::PrintStoredWaybill(s, record, {pdf});
  krt::CloseAllSlots(s);
  return ok ? 0 : 1;
}
