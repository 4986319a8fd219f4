#pragma once
// Texts cross between the core (UTF-8 std::string) and the windows (QString) here only.

#include <QString>
#include <string>
#include <string_view>

namespace krt::ui {

inline QString Q(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }
inline std::string U8(const QString& text) { return text.toStdString(); }

}  // namespace krt::ui
