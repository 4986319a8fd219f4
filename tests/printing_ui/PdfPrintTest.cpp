// Waybills printed through the real Qt path into a PDF file, read back with poppler:
// one page of 8 x 4.5 inches per waybill, every text where its placed item puts it.

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <filesystem>
#include <sstream>

#include "PdfSupport.h"
#include "printing/FakePrinters.h"
#include "printing/PrintFixture.h"
#include "printing/Waybills.h"
#include "printing/ui/QtPrintDevice.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

// Where the page rules put each text of a waybill, in points.
struct Expected {
  std::string text;
  double x, y;
};
std::vector<Expected> ExpectedTexts(Session& s, const print::WaybillToPrint& w) {
  print::PrintSettings settings;
  EXPECT_TRUE(print::LoadPrintSettings(s, w.head.Get(WaybillHeadRecord::waybillKind), {}, settings));
  print::PlacedItems items;
  EXPECT_TRUE(print::LayOutWaybill(w, settings, s.StdLeft, items));
  std::vector<Expected> out;
  for (const auto& op : print::RenderItems(items, {8.0, 4.5}, false))
    if (op.kind == print::PageOp::kText) out.push_back({op.text, op.x * 72, op.y * 72});
  return out;
}

// Every drawn character is found on its line (within half a line) in a word that spans
// its position (within half a column, 3.6 points), and every word begins within half
// a column of a drawn character: pdftotext joins characters drawn side by side.
::testing::AssertionResult TextsAt(const std::vector<PdfWord>& words, int page, const std::vector<Expected>& expected) {
  for (const Expected& e : expected) {
    bool found = false;
    for (const PdfWord& w : words)
      found = found || (w.page == page && std::abs(w.yMin - e.y) <= 6 && e.x >= w.xMin - 3.6 && e.x <= w.xMax + 3.6 &&
                        w.text.find(e.text) != std::string::npos);
    if (!found)
      return ::testing::AssertionFailure() << "\"" << e.text << "\" not found at " << e.x << "," << e.y << " on page " << page;
  }
  for (const PdfWord& w : words) {
    if (w.page != page) continue;
    bool drawn = false;
    for (const Expected& e : expected)
      drawn = drawn || (std::abs(w.xMin - e.x) <= 3.6 && std::abs(w.yMin - e.y) <= 6 && w.text.rfind(e.text, 0) == 0);
    if (!drawn) return ::testing::AssertionFailure() << "\"" << w.text << "\" at " << w.xMin << "," << w.yMin << " was not drawn there";
  }
  return ::testing::AssertionSuccess();
}

struct PdfTest : ::testing::Test {
  void SetUp() override {
    if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
    fx.s.SetOperator(&op);
    fx.SetSender(FixtureSender(1), FixtureShops());
    for (int kind : {0, 1, 2}) {
      auto w = FixtureWaybill(static_cast<uint8_t>(kind));
      fx.Store(kind + 1, w.head, {w.lines[0], w.lines[1]});
    }
  }
  print::WaybillToPrint Stored(int kind) {
    auto w = FixtureWaybill(static_cast<uint8_t>(kind));
    w.sender = FixtureSender(1);
    return w;
  }
  std::string Pdf(const char* name) const { return fx.dir / name; }

  PrintFixture fx;
  ScriptedOperator op;
};

TEST_F(PdfTest, EachKindPrintsOnePageOfTheWaybillSizeWithItsTexts) {
  for (int kind : {0, 1, 2}) {
    const std::string pdf = Pdf(("kind" + std::to_string(kind) + ".pdf").c_str());
    ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, kind + 1, {pdf})) << kind;
    EXPECT_EQ(PdfPages(pdf), 1) << kind;
    EXPECT_EQ(PdfPageSize(pdf), "576 x 324") << kind;
    const auto words = PdfWords(pdf);
    EXPECT_TRUE(TextsAt(words, 1, ExpectedTexts(fx.s, Stored(kind)))) << kind;
    // "ＭＳ 明朝" and "ＭＳ ゴシック" of the settings print through the font table.
    const QString fonts = RunTool("pdffonts", {QString::fromStdString(pdf)});
    EXPECT_TRUE(fonts.contains("IPAMincho") && fonts.contains("IPAGothic")) << fonts.toStdString();
  }
  EXPECT_TRUE(op.Shown().empty());
}

TEST_F(PdfTest, AJobOfThreeWaybillsMakesThreePagesAndNoFourth) {
  const std::string pdf = Pdf("batch.pdf");
  ui::WaybillPrinter printer(fx.s);
  ASSERT_TRUE(printer.Begin(0, {pdf}));
  fx.Store(4, FullHead(0));
  ASSERT_TRUE(printer.Print(1));
  ASSERT_TRUE(printer.Print(4));
  ASSERT_TRUE(printer.Print(1));
  EXPECT_FALSE(printer.Print(2)) << "a collect waybill is not printed with the normal settings";
  ASSERT_TRUE(printer.End());
  EXPECT_EQ(PdfPages(pdf), 3);
  const auto words = PdfWords(pdf);
  EXPECT_TRUE(TextsAt(words, 3, ExpectedTexts(fx.s, Stored(0))));
  EXPECT_EQ(op.Texts(), std::vector<std::string>{ui::kWaybillNotPrinted});
}

TEST_F(PdfTest, ResetPerWaybillKeepsAllWaybillsInOnePdf) {
  // A new document per waybill would leave only the last one in the file.
  fx.SetMainFont(0, 1);
  const std::string pdf = Pdf("reset.pdf");
  ui::WaybillPrinter printer(fx.s);
  ASSERT_TRUE(printer.Begin(0, {pdf}));
  ASSERT_TRUE(printer.Print(1));
  ASSERT_TRUE(printer.Print(1));
  ASSERT_TRUE(printer.End());
  EXPECT_EQ(PdfPages(pdf), 2);
}

TEST_F(PdfTest, AWaybillThatCannotPrintIsNeitherPrintedNorMarked) {
  fx.Store(5, FullHead(3));
  const std::string pdf = Pdf("none.pdf");
  EXPECT_FALSE(ui::PrintAndMarkWaybill(fx.s, 5, {pdf}));
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "no blank page";
  EXPECT_FALSE(ui::PrintAndMarkWaybill(fx.s, 77, {pdf})) << "never written";
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 5, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 0);
  EXPECT_EQ(op.Texts().size(), 2u);

  ASSERT_TRUE(ui::PrintAndMarkWaybill(fx.s, 1, {pdf}));
  ASSERT_TRUE(ReadWaybillHead(fx.s, 1, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);
}

TEST_F(PdfTest, OffsetsAndStdLeftMoveTheTextsOnPaper) {
  fx.s.StdLeft = 3;
  fx.SetMargins(0, 500, 300);
  fx.SetAdjustment(0, 12, -4, 6);
  const std::string pdf = Pdf("moved.pdf");
  ASSERT_TRUE(ui::PrintStoredWaybill(fx.s, 1, {pdf}));
  const auto expected = ExpectedTexts(fx.s, Stored(0));
  EXPECT_TRUE(TextsAt(PdfWords(pdf), 1, expected));
  // The consignee's name: column 9 + 3, 5 - 4 mm; row 11.5, 3 + 6 mm.
  const auto name = std::find_if(expected.begin(), expected.end(), [](const Expected& e) { return e.text == "山"; });
  ASSERT_NE(name, expected.end());
  EXPECT_NEAR(name->x, (1.2 + 1 * 0.039375) * 72, 1e-6);
  EXPECT_NEAR(name->y, (11.5 / 6 + 9 * 0.039375) * 72, 1e-6);
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

TEST_F(PdfTest, TheDriverPrintsAStoredWaybillIntoAPdfAndMarksIt) {
  WriteFileBytes(fx.dir / "Common.INI", "[FILE]\r\nFOLDER=" + fx.dir.Path() + "\r\n");
  const std::string pdf = Pdf("driver.pdf");
  QProcess driver;
  driver.start(WS_PRINT_DRIVER, {QString::fromStdString(fx.dir.Path()), "2", QString::fromStdString(pdf), "--mark"});
  ASSERT_TRUE(driver.waitForFinished(60000));
  EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_TRUE(TextsAt(PdfWords(pdf), 1, ExpectedTexts(fx.s, Stored(1))));
  WaybillHeadRecord h;
  ASSERT_TRUE(ReadWaybillHead(fx.s, 2, h));
  EXPECT_EQ(h.Get(WaybillHeadRecord::printed), 1);
}

TEST_F(PdfTest, TheDriverRunsWithoutADisplay) {
  WriteFileBytes(fx.dir / "Common.INI", "[FILE]\r\nFOLDER=" + fx.dir.Path() + "\r\n");
  const std::string pdf = Pdf("nodisplay.pdf");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
  QProcess driver;
  driver.setProcessEnvironment(env);
  driver.start(WS_PRINT_DRIVER, {QString::fromStdString(fx.dir.Path()), "2", QString::fromStdString(pdf)});
  ASSERT_TRUE(driver.waitForFinished(60000));
  EXPECT_EQ(driver.exitStatus(), QProcess::NormalExit) << "no abort for want of a display";
  EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
  EXPECT_EQ(PdfPages(pdf), 1);
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// The dark run where a row of a 600 dpi grey rendering of the PDF's first page first
// meets ink, in pixels; -1 when the page cannot be rendered or the row stays white.
int FirstInkRun(const std::string& pdf, int row) {
  const std::string stem = pdf + ".page";
  RunTool("pdftoppm", {"-r", "600", "-gray", "-singlefile", "-f", "1", "-l", "1", QString::fromStdString(pdf),
                       QString::fromStdString(stem)});
  const std::string bytes = ReadFileBytes(stem + ".pgm");
  // A binary grey map: "P5", width, height, maximum, one byte a pixel.
  std::istringstream head(bytes);
  std::string magic;
  int w = 0, h = 0, max = 0;
  head >> magic >> w >> h >> max;
  if (magic != "P5" || row < 0 || row >= h) return -1;
  const std::size_t start = static_cast<std::size_t>(head.tellg()) + 1;
  if (bytes.size() < start + static_cast<std::size_t>(w) * h) return -1;
  const char* line = bytes.data() + start + static_cast<std::size_t>(row) * w;
  int x = 0;
  while (x < w && static_cast<uint8_t>(line[x]) >= 128) ++x;
  int run = 0;
  while (x + run < w && static_cast<uint8_t>(line[x + run]) < 128) ++run;
  return x < w ? run : -1;
}

TEST(PdfMarks, AMarkIsThreeDotsOfThePrintersResolutionWide) {
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // 3 dots at 180 dpi are 10 pixels at 600 dpi, at 360 dpi 5, at 600 dpi 3.
  struct Case {
    int dotsPerInch;
    int pixels;
  } cases[] = {{180, 10}, {360, 5}, {600, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dotsPerInch);
    TempDir dir;
    ui::QtPrintDevice device;
    print::PageSetup setup;
    setup.pdfPath = dir / "mark.pdf";
    setup.width = 8;
    setup.height = 4.5;
    setup.dotsPerInch = c.dotsPerInch;
    ASSERT_TRUE(device.Open(setup));
    ASSERT_TRUE(device.StartDocument());
    print::PageOp mark;
    mark.kind = print::PageOp::kEllipse;
    mark.x = 2;
    mark.y = 2;
    mark.radiusX = 1;
    mark.radiusY = 0.5;
    mark.lineWidth = print::kMarkLineWidth;
    ASSERT_TRUE(device.Draw(mark));
    ASSERT_TRUE(device.EndDocument());
    // The centre line meets the ellipse's left edge one inch in.
    EXPECT_NEAR(FirstInkRun(setup.pdfPath, 2 * 600), c.pixels, 1);
  }
}

}  // namespace
}  // namespace krt::test
