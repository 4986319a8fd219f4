#include "common/ui/HelpLinks.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "common/FileEnv.h"
#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "common/ui/HelpWindow.h"
#include "common/ui/QtText.h"

namespace krt::ui {
namespace {

std::string SupportSetting(const Session& s, const char* key) {
  std::string value;
  if (!ReadIniString(s.ProgramFile(kSysCommonIni), kSupportSection, key, value)) return {};
  return TrimSpaces(value);
}

void Tell(Session& s, const std::string& text) { s.Op().Tell(s.MessageTitle, text, MsgIcon::kWarning); }

}  // namespace

std::string HelpPagePath(const Session& s) { return JoinPath(s.ProgramFolder(), "HELP/HELP.HTM"); }

bool OpenHelpPage(Session& s) {
  const std::string path = HelpPagePath(s);
  // The page is handed to the desktop by its name: only a regular file, never a link
  // (which could lead the browser anywhere) nor a pipe.
  if (const std::string kind = IrregularKindOf(path); !kind.empty()) {
    Tell(s, RefusedFileText(path, kind));
    return false;
  }
  if (!QFileInfo(Q(path)).isFile()) {
    Tell(s, "ヘルプファイルが見つかりません。\r\n" + path);
    return false;
  }
  // Shown by the suite itself: a PC without a graphical browser would show nothing, and
  // its desktop may still report success.
  ShowHelpWindow(Q(path));
  return true;
}

bool IsPlainMailAddress(const std::string& address) {
  static const QRegularExpression pattern(
      QStringLiteral("^[A-Za-z0-9._+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
  return pattern.match(Q(address)).hasMatch();
}

std::string SupportMailAddress(const Session& s) {
  std::string mail = SupportSetting(s, kSupportMailKey);
  return IsPlainMailAddress(mail) ? mail : std::string();
}

bool OpenSupportMail(Session&, const std::string& address) {
  if (!IsPlainMailAddress(address)) return false;
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  url.setPath(Q(address));
  return QDesktopServices::openUrl(url);
}

std::string MakerPageAddress(const Session& s) {
  const std::string page = SupportSetting(s, kSupportWebPageKey);
  const QUrl url(Q(page), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return {};
  return page;
}

bool OpenMakerPage(Session& s) {
  const std::string page = MakerPageAddress(s);
  if (page.empty() || !QDesktopServices::openUrl(QUrl(Q(page), QUrl::StrictMode))) {
    Tell(s, "ホームページを表示できませんでした。");
    return false;
  }
  return true;
}

}  // namespace krt::ui
