/*
 * Runs the poppler command-line tools as child processes and picks their standard output apart
 * with regular expressions. A run that gives no usable output becomes -1 pages, an empty page size
 * or an empty word list, so a failed tool shows up as a failed comparison instead of stopping the
 * test program.
 */
#pragma once
// Reading a printed PDF back with poppler's tools: its pages and their size, and each
// word with its box (pdftotext -bbox), in points from the page's top-left corner.

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace krt::test {

struct PdfWord {
  std::string text;
  double xMin, yMin, xMax, yMax;
  int page;
};

inline QString RunTool(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  // A tool that cannot be started, or is still running after 30 seconds, ends here with an empty
  // string.
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// "Pages" and "Page size" of pdfinfo.
inline int PdfPages(const std::string& path) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool("pdfinfo", {QString::fromStdString(path)}));
  // -1 keeps an unreadable PDF apart from any real page count.
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
inline std::string PdfPageSize(const std::string& path) {
  const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+ x [0-9.]+) pts"))
                     .match(RunTool("pdfinfo", {QString::fromStdString(path)}));
  return m.hasMatch() ? m.captured(1).toStdString() : std::string();
}

inline std::vector<PdfWord> PdfWords(const std::string& path) {
  const QString html = RunTool("pdftotext", {"-bbox", QString::fromStdString(path), "-"});
  std::vector<PdfWord> words;
  int page = 0;
  const QRegularExpression word(QStringLiteral(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
  for (const QString& line : html.split('\n')) {
    // The page element comes before the words of its page, so the count is already right, from 1,
    // when they are read.
    if (line.contains(QStringLiteral("<page "))) ++page;
    const auto m = word.match(line);
    if (m.hasMatch())
      words.push_back({m.captured(5).toStdString(), m.captured(1).toDouble(), m.captured(2).toDouble(),
                       m.captured(3).toDouble(), m.captured(4).toDouble(), page});
  }
  return words;
}

inline bool ToolsThere() {
  return !QStandardPaths::findExecutable("pdfinfo").isEmpty() && !QStandardPaths::findExecutable("pdftotext").isEmpty();
}

}  // namespace krt::test
