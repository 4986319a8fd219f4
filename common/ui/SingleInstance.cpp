#include "common/ui/SingleInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileEnv.h"

#include <cerrno>

namespace krt::ui {
namespace {

constexpr char kRaiseMessage[] = "raise\n";
// A copy that holds the lock but is not listening yet is still starting; it is waited
// for this long before the later copy gives up asking and ends all the same.
constexpr int kConnectWaitMs = 3000;

QString CanonicalFolder(const QString& folder) {
  QFileInfo info(folder);
  QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A folder of this user's own in the temporary folder, which no other user can enter
// or have made first: made with mode 0700 where missing, and used only when it is a
// folder (no link) of this user that nobody else may open. Empty otherwise: the copy
// then runs without its socket.
QString PrivateSocketFolder() {
  const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/krt-instance-") +
                                            QString::number(::getuid()));
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return QFile::decodeName(path);
}

}  // namespace

QString InstanceKey(const QString& programName, const QString& programFolder) {
  QString name;
  for (QChar c : programName)
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
      name += c;
  if (name.isEmpty()) name = QStringLiteral("program");
  const QByteArray hash =
      QCryptographicHash::hash(CanonicalFolder(programFolder).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return name + u'-' + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(const QString& programName, const QString& programFolder, const QString& runtimeFolder,
                               QObject* parent)
    : QObject(parent),
      key_(InstanceKey(programName, programFolder)),
      lockFolder_(runtimeFolder.isEmpty() ? CanonicalFolder(programFolder) + QStringLiteral("/Data") : runtimeFolder),
      socketFolder_(runtimeFolder.isEmpty() ? PrivateSocketFolder() : runtimeFolder) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  server_.reset();
  // The file stays: removing it would let two later copies lock two different files.
  if (lockFd_ >= 0) ::close(lockFd_);
}

// A hidden name: the program folder's "Data" folder may be the data folder as well, and
// the lock is no file of the data set.
QString SingleInstance::LockPath() const { return lockFolder_ + QStringLiteral("/.") + key_ + QStringLiteral(".lock"); }
QString SingleInstance::SocketPath() const {
  return socketFolder_.isEmpty() ? QString() : socketFolder_ + u'/' + key_ + QStringLiteral(".socket");
}

namespace {

// A lock of the whole file, of the open file (not of the process): false with errno.
bool LockWhole(int fd, short type, int command, struct flock& fl) {
  fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, command, &fl) == 0;
}

}  // namespace

SingleInstance::Start SingleInstance::Claim() {
  if (lockFolder_.isEmpty() || !QDir().mkpath(lockFolder_)) return Start::kFirst;
  // The folder once, then the file inside it by the one file rule: another user of the
  // program folder may have put a link, a pipe or a device in its place.
  FolderFd folder;
  if (folder.Open(QFile::encodeName(lockFolder_).toStdString()) != kErrNone) return Start::kFirst;
  const std::string name = QFile::encodeName(QStringLiteral(".") + key_ + QStringLiteral(".lock")).toStdString();
  int error = kErrNone;
  int fd = OpenRegularFileIn(folder, name, O_RDWR, true, error);
  // Another user's lock file this user may not write: it can still be asked whether it
  // is held.
  const bool readOnly = fd < 0 && error == kErrPathFileAccess;
  if (readOnly) fd = OpenRegularFileIn(folder, name, O_RDONLY, false, error);
  if (fd < 0) return Start::kFirst;
  struct flock fl;
  bool held = false;
  if (readOnly) {
    held = LockWhole(fd, F_WRLCK, F_OFD_GETLK, fl) && fl.l_type != F_UNLCK;
  } else if (!LockWhole(fd, F_WRLCK, F_OFD_SETLK, fl)) {
    held = errno == EAGAIN || errno == EACCES;
  }
  if (!held) {
    if (readOnly) {
      ::close(fd);
      return Start::kFirst;
    }
    lockFd_ = fd;
  } else {
    // The copy of another user listens in that user's own folder, out of reach: this
    // one ends without asking.
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
    ::close(fd);
    if (own) AskOtherToRaise();
    return Start::kOtherRuns;
  }
  if (SocketPath().isEmpty()) return Start::kFirst;
  // A socket left by a copy of this user that died would refuse the listen.
  QLocalServer::removeServer(SocketPath());
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
  // Without the socket later copies still see the lock and end; they just cannot ask
  // for the window.
  server_->listen(SocketPath());
  return Start::kFirst;
}

bool SingleInstance::AskOtherToRaise() const {
  if (SocketPath().isEmpty()) return false;
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(500)) {
      socket.write(kRaiseMessage);
      const bool sent = socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(500);
      return sent;
    }
    if (waited.elapsed() >= kConnectWaitMs) return false;
    QThread::msleep(50);
  }
}

void SingleInstance::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto read = [this, socket] {
      QByteArray& got = pending_[socket];
      got += socket->readAll();
      if (!got.contains(kRaiseMessage)) return;
      pending_.remove(socket);
      if (window_) BringToFront(window_);
      emit RaiseRequested();
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    connect(socket, &QObject::destroyed, this, [this, socket] { pending_.remove(socket); });
    if (socket->bytesAvailable() > 0) read();
  }
}

void SingleInstance::BringToFront(QWidget* window) {
  if (!window) return;
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
    modal->raise();
    modal->activateWindow();
  }
}

}  // namespace krt::ui
