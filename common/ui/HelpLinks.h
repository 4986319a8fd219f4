#pragma once
// The Help menu's links: the help page beside the programs (shown in the suite's own
// help window), the support mail address of the About window and the maker's web page
// (opened through the desktop's URL handling, never through a command line).
//
// The two addresses are settings of the installation in "SysCommon.INI", section
// [Support]: `Mail` (the support mail address) and `WebPage` (the maker's page, http or
// https). A value that is not of that form is not used.

#include <string>

#include "common/Session.h"

namespace krt::ui {

inline constexpr const char* kSupportSection = "Support";
inline constexpr const char* kSupportMailKey = "Mail";
inline constexpr const char* kSupportWebPageKey = "WebPage";

// "<program folder>/HELP/HELP.HTM".
std::string HelpPagePath(const Session& s);
// Shows the help page in the help window; a missing page or a name that is no regular
// file (a link, a pipe) is told to the operator with the page's path. True when shown.
bool OpenHelpPage(Session& s);

// The support mail address: the setting when it is a plain address, else empty (the
// About window then shows no contact address).
std::string SupportMailAddress(const Session& s);
// Opens "mailto:" and the address in the user's mail program; false when it cannot,
// which is not told: the address stands in the window for the operator to use.
bool OpenSupportMail(Session& s, const std::string& address);

// The maker's page: the setting when it is an http or https address, else empty (the
// menu item is then better hidden).
std::string MakerPageAddress(const Session& s);
// Opens the maker's page in the browser; a failure or a missing address is told.
bool OpenMakerPage(Session& s);

// A plain mail address: local part and domain of letters, digits and ".", "_", "+", "-",
// nothing that a mail link could read as further fields.
bool IsPlainMailAddress(const std::string& address);

}  // namespace krt::ui
