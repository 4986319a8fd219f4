#pragma once
// One running copy of a program per program folder on the whole machine, whichever
// user starts it: the copies of one folder share its per-PC files. The first copy holds
// a lock file in the program folder's "Data" folder and listens on a local socket in a
// folder of its user's own ("krt-instance-<uid>" in the temporary folder, mode 0700),
// both named after the program and a hash of its canonical folder; a later copy finds
// the lock held, asks the first over the socket to bring its window to the front
// (restored when minimised) and ends. No other user can take the socket's name first
// or listen in its place; a later copy of another user ends without asking. A copy in
// another folder is another program. The lock is atomic, so of two copies started at
// the same moment exactly one runs; a lock and a socket left by a copy that died are
// taken over. The lock file is reached by the one file rule: a link, a pipe or a device
// in its place is refused and told, and the copy runs without the check (nothing waits).

#include <QHash>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace krt::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Start {
    kFirst,      // this copy runs
    kOtherRuns,  // another copy runs and was asked to come to the front: end now
  };

  // `runtimeFolder` holds the lock and the socket; empty: the lock in the program
  // folder's "Data" folder (made when missing) and the socket in the user's own folder.
  SingleInstance(const QString& programName, const QString& programFolder, const QString& runtimeFolder = {},
                 QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock. When the check itself cannot be made (no usable runtime folder) the
  // program starts: a failed check never keeps it from running.
  Start Claim();
  // The window to bring to the front when a later copy starts.
  void SetWindow(QWidget* window) { window_ = window; }

  // Program name and folder hash, the base name of the lock and the socket.
  QString Key() const { return key_; }
  QString LockPath() const;
  QString SocketPath() const;

  // Shows a window at the front: restored when minimised, its size kept otherwise; a
  // modal dialog open over it comes along.
  static void BringToFront(QWidget* window);

 signals:
  void RaiseRequested();

 private:
  void OnConnection();
  bool AskOtherToRaise() const;

  QString key_;
  QString lockFolder_;
  QString socketFolder_;
  int lockFd_ = -1;  // holds the lock (a lock of the open file, gone with the process)
  std::unique_ptr<QLocalServer> server_;
  QPointer<QWidget> window_;
  QHash<QObject*, QByteArray> pending_;  // what each connection has sent so far
};

// The key of a program and its folder: the name (letters, digits, "-" and "_" kept) and
// the first 16 hex digits of the SHA-256 of the canonical folder path.
QString InstanceKey(const QString& programName, const QString& programFolder);

}  // namespace krt::ui
