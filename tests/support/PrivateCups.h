#pragma once
// A CUPS scheduler of the test's own for print tests: its own configuration folder and
// socket (CUPS_SERVER points there while it runs), queues made with lpadmin whose
// backend copies every job into a folder, and the client tools run against it. Where
// the scheduler cannot run on the machine, Ok() is false and Why() says why; tests skip.

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace krt::test {

namespace cups_fs = std::filesystem;

inline void WriteCupsText(const std::string& path, const std::string& text, cups_fs::perms perms = cups_fs::perms(0644)) {
  std::ofstream(path) << text;
  cups_fs::permissions(path, perms);
}

// A scheduler of the test's own, stopped by its process id at the end.
class PrivateCups {
 public:
  PrivateCups() {
    root_ = dir_.Path();
    ::chmod(root_.c_str(), 0755);  // the scheduler's user must reach its folders
    for (const char* d : {"bin/backend", "spool", "cache", "state", "tmp", "out", "ppd"}) cups_fs::create_directories(root_ + "/" + d);
    for (const char* d : {"out", "tmp", "spool"}) ::chmod((root_ + "/" + d).c_str(), 0777);
    if (!cups_fs::is_directory("/usr/lib/cups/backend")) {
      Fail("no /usr/lib/cups (cups-daemon is not installed)");
      return;
    }
    // The backend and filter folders are the test's own, so that a test can add to them.
    cups_fs::create_directories(root_ + "/bin/filter");
    for (const auto& e : cups_fs::directory_iterator("/usr/lib/cups"))
      if (e.path().filename() != "backend" && e.path().filename() != "filter")
        cups_fs::create_symlink(e.path(), root_ + "/bin/" + e.path().filename().string());
    for (const char* kind : {"backend", "filter"})
      if (cups_fs::is_directory(std::string("/usr/lib/cups/") + kind))
        for (const auto& e : cups_fs::directory_iterator(std::string("/usr/lib/cups/") + kind))
          cups_fs::create_symlink(e.path(), root_ + "/bin/" + kind + "/" + e.path().filename().string());
    WriteCupsText(root_ + "/bin/backend/capture",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
              "out=\"${DEVICE_URI#capture:}\"\n"
              "if [ $# -ge 6 ]; then cp \"$6\" \"$out/job-$1.prn\"; else cat > \"$out/job-$1.prn\"; fi\n"
              "chmod 644 \"$out/job-$1.prn\"\n",
              cups_fs::perms(0755));
    const std::string allow = "  Order allow,deny\n  Allow all\n";
    // Job control files are written at once, not on the scheduler's 30-second timer, so
    // a test reading a job's attributes does not wait on a loaded machine.
    WriteCupsText(root_ + "/cupsd.conf", "Listen " + Socket() +
                                         "\nPort 0\nWebInterface No\nLogLevel warn\nDirtyCleanInterval 0\n<Location />\n" +
                                         allow + "</Location>\n<Location /admin>\n" + allow +
                                         "</Location>\n<Policy default>\n  <Limit All>\n" + allow +
                                         "  </Limit>\n</Policy>\n");
    WriteCupsText(root_ + "/cups-files.conf", "ServerRoot " + root_ + "\nRequestRoot " + root_ + "/spool\nCacheDir " + root_ +
                                              "/cache\nStateDir " + root_ + "/state\nTempDir " + root_ +
                                              "/tmp\nAccessLog " + root_ + "/access_log\nErrorLog " + root_ +
                                              "/error_log\nPageLog " + root_ + "/page_log\nServerBin " + root_ +
                                              "/bin\n" + (::geteuid() == 0 ? "User lp\nGroup lp\n" : ""));
    const QString cupsd = QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/local/sbin"});
    if (cupsd.isEmpty()) {
      Fail("cupsd is not installed (cups-daemon)");
      return;
    }
    daemon_.start(cupsd, {"-f", "-c", QString::fromStdString(root_ + "/cupsd.conf"), "-s",
                          QString::fromStdString(root_ + "/cups-files.conf")});
    if (!daemon_.waitForStarted(5000)) {
      Fail("cupsd did not start");
      return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!cups_fs::exists(Socket()) && daemon_.state() == QProcess::Running && clock.elapsed() < 10000) QThread::msleep(50);
    if (!cups_fs::exists(Socket())) {
      Fail("cupsd did not open its socket: " + Log());
      return;
    }
    qputenv("CUPS_SERVER", QByteArray::fromStdString(Socket()));
    cupsSetServer(Socket().c_str());
    ok_ = true;
  }
  ~PrivateCups() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(5000)) daemon_.kill();
      daemon_.waitForFinished(2000);
    }
  }

  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  std::string Socket() const { return root_ + "/cups.sock"; }
  std::string Out() const { return root_ + "/out"; }
  std::string Spool() const { return root_ + "/spool"; }
  std::string Log() const { return ReadFileBytes(root_ + "/error_log"); }

  // Runs a CUPS client tool (lpadmin, cupsreject, cupsaccept, lpstat) against this
  // scheduler; false with Why() set when it fails.
  bool Tool(const QString& program, const QStringList& args, std::string* output = nullptr) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString::fromStdString(Socket()));
    tool.setProcessEnvironment(env);
    // The scheduler's tools lie in sbin, which an ordinary user's PATH often leaves out.
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) path = QStandardPaths::findExecutable(program, {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    tool.start(path.isEmpty() ? program : path, args);
    const bool ok = tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output) *output = tool.readAllStandardOutput().toStdString();
    if (ok) return true;
    if (tool.error() == QProcess::FailedToStart)
      why_ = program.toStdString() + " could not be started (cups-client is not installed?)";
    else
      why_ = program.toStdString() + " failed (exit " + std::to_string(tool.exitCode()) +
             "): " + tool.readAllStandardError().toStdString();
    return false;
  }

  // A raw queue (the job arrives as the program made it) that writes into Out().
  bool AddRawQueue(const std::string& name) { return AddQueue(name, "capture:" + Out(), ""); }

  // A queue described by a PPD file of the test: its papers and bins as CUPS lists them.
  bool AddPpdQueue(const std::string& name, const std::string& ppd) { return AddQueue(name, "capture:" + Out(), ppd); }

  // A backend of the test's own: a shell script run as "NAME:..." device URIs ask.
  void AddBackend(const std::string& scheme, const std::string& script) {
    WriteCupsText(root_ + "/bin/backend/" + scheme, script, cups_fs::perms(0755));
  }
  // A filter of the test's own, named in a PPD's *cupsFilter line.
  void AddFilter(const std::string& name, const std::string& script) {
    WriteCupsText(root_ + "/bin/filter/" + name, script, cups_fs::perms(0755));
  }
  // A queue on any device, raw or described by a PPD of the test ("" for raw), with
  // further lpadmin arguments (printer options such as its error policy).
  bool AddQueue(const std::string& name, const std::string& deviceUri, const std::string& ppd,
                const QStringList& more = {}) {
    QStringList args{"-p", QString::fromStdString(name), "-E", "-v", QString::fromStdString(deviceUri)};
    if (ppd.empty()) {
      args << "-m" << "raw";
    } else {
      WriteCupsText(root_ + "/" + name + ".ppd", ppd);
      args << "-P" << QString::fromStdString(root_ + "/" + name + ".ppd");
    }
    return Tool("lpadmin", args + more);
  }

  // The queue stops taking jobs (as cupsreject does, with its reason when one is given),
  // or takes them again.
  bool Reject(const std::string& name, const std::string& reason = {}) {
    QStringList args;
    if (!reason.empty()) args << "-r" << QString::fromStdString(reason);
    return Tool("cupsreject", args << QString::fromStdString(name));
  }
  bool Accept(const std::string& name) { return Tool("cupsaccept", {QString::fromStdString(name)}); }

  // The scheduler's stored attributes of a job (its control file), waiting up to the
  // time for it to hold `wanted`.
  std::string JobAttributes(int jobId, const std::string& wanted, int waitMs) const {
    char name[32];
    std::snprintf(name, sizeof name, "/c%05d", jobId);
    QElapsedTimer clock;
    clock.start();
    std::string bytes;
    for (;;) {
      if (cups_fs::exists(Spool() + name)) bytes = ReadFileBytes(Spool() + name);
      if (bytes.find(wanted) != std::string::npos || clock.elapsed() > waitMs) return bytes;
      QThread::msleep(100);
    }
  }

  // The job files that have arrived, waiting up to the time for the first.
  std::vector<std::string> Jobs(int waitMs) const {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
      std::vector<std::string> jobs;
      for (const auto& e : cups_fs::directory_iterator(Out())) jobs.push_back(e.path().string());
      std::sort(jobs.begin(), jobs.end());
      if (!jobs.empty() || clock.elapsed() > waitMs) return jobs;
      QThread::msleep(100);
    }
  }

 private:
  void Fail(const std::string& why) { why_ = why; }

  TempDir dir_;
  std::string root_;
  QProcess daemon_;
  bool ok_ = false;
  std::string why_;
};

// A driver of one page size whose only filter line is the one given.
inline std::string OneFilterPpd(const std::string& filterLine) {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"ONE.PPD\"\n*Manufacturer: \"Test\"\n"
         "*Product: \"(Test One Filter)\"\n*ModelName: \"Test One Filter\"\n*ShortNickName: \"Test One Filter\"\n"
         "*NickName: \"Test One Filter\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
         "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n"
         "*TTRasterizer: Type42\n" +
         filterLine +
         "\n*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
         "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
         "*CloseUI: *PageSize\n*DefaultImageableArea: Letter\n*ImageableArea Letter/US Letter: \"0 0 612 792\"\n"
         "*DefaultPaperDimension: Letter\n*PaperDimension Letter/US Letter: \"612 792\"\n*DefaultFont: Courier\n"
         "*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
}

// The value of a text attribute in a job's control file: its name (with the two bytes
// of its length before it), then a two-byte length and the value.
inline std::string IppTextValue(const std::string& attributes, const std::string& name) {
  const std::string key = std::string(1, static_cast<char>(name.size() >> 8)) +
                          std::string(1, static_cast<char>(name.size() & 0xff)) + name;
  const std::size_t at = attributes.find(key);
  if (at == std::string::npos || at + key.size() + 2 > attributes.size()) return std::string();
  const std::size_t from = at + key.size();
  const std::size_t length = (static_cast<uint8_t>(attributes[from]) << 8) | static_cast<uint8_t>(attributes[from + 1]);
  return attributes.substr(from + 2, length);
}

}  // namespace krt::test
