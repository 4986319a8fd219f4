#pragma once
// Start-up settings of every program: the data folder from "Common.INI", the edition
// and farm labels from "SysCommon.INI", the suite version in "Version.INI", the print
// adjustments of "WaybillPrintKY.INI", and the small path helpers they rest on.

#include <string>

#include "common/Session.h"

namespace krt {

// Reads "Common.INI" beside the programs and sets DataFolder and the path of every
// data file; creates the per-PC "Data" folder beside the programs when missing (never
// the data folder itself). A FOLDER that is not an absolute path sets no data path.
// Without "Common.INI", with a relative FOLDER, or where the data folder holds no
// "KANRI.KRT": with quiet false, tells the operator "管理台帳登録を先に行って下さい。" and
// returns false; with quiet true goes on (the administration program, which creates
// the management file). Then raises "Version.INI" and sets the retry interval. A
// "Common.INI" that is a link, a pipe or a folder is refused, told as such, and false.
bool SetupDataFolder(Session& s, bool quiet);

// This PC's management file "Data/KANRI2.KRT" beside the programs, as the first start
// of any program leaves it: the folder "Data" and the file are made where missing, and
// an empty file gets its first-start defaults for the session's edition. A file that
// holds records is left as it is. The slot is left open when it was open, else closed.
// True when the file exists and its defaults are in it.
bool PreparePerPcFile(Session& s);

// Sets DataFolder (adding "/" when missing) and every data file path from it; KANRI2
// always lies in the "Data" folder beside the programs.
void SetDataFolderPaths(Session& s, const std::string& folder);

// Reads "SysCommon.INI" into Edition and the farm labels.
bool ReadGoodsInfoSettings(Session& s);
// Raises each of Major, Minor and Revision of "Version.INI" on its own to the program's
// version when lower, and replaces LegalCopyright when it differs.
bool UpdateVersionIni(Session& s);
// Reads StdLeft and XYNoCheck of "WaybillPrintKY.INI".
bool ReadPrintAdjustIni(Session& s);

// True when the path names a file or folder; isFile tells which (left alone on false).
bool PathExists(const std::string& path, bool& isFile);

// Result codes of CreateFolderPath.
enum FolderCode : int { kFolderCreated = 0, kFolderBadPath = 1, kFolderFileInWay = 2, kFolderExisted = 3, kFolderFailed = 4 };
// Creates an absolute folder path with every missing parent; true when the folder
// exists afterwards.
bool CreateFolderPath(const std::string& path, int& code);

// The two parts joined with exactly one "/".
std::string JoinPath(const std::string& first, const std::string& second);

// A setting's text as a boolean: numbers (0 false, others true), "True" and "False" in
// any case; anything else gives the default.
bool VariantToBool(const std::string& value, bool defaultValue);

// Names of the settings files beside the programs.
inline constexpr const char* kCommonIni = "Common.INI";
inline constexpr const char* kSysCommonIni = "SysCommon.INI";
inline constexpr const char* kVersionIni = "Version.INI";
inline constexpr const char* kPrintAdjustIni = "WaybillPrintKY.INI";

}  // namespace krt
