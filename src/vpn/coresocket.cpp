/*
 * Finds the path of the core's socket, prepares the directory around it and checks which user is
 * at the other end of a connection. The path comes from the settings or from defaultPath();
 * prepareDirectory() works on that path before a socket is used there, and the peer checks need a
 * connected socket. Failures come back as false with an optional reason, and nothing is thrown
 * here. Off Unix, the directory and peer checks pass without looking, since the pipe's ACL takes
 * their place.
 */
#include "coresocket.h"

#include "appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace CoreSocket {

namespace {

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

#ifdef Q_OS_UNIX
QString systemError()
{
    // Reads errno as the failed call left it, so it has to be called before anything else that may
    // change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}
#endif

} // namespace

QString defaultPath()
{
#ifdef Q_OS_WIN
    // A named pipe: QLocalServer gives it an ACL for the current user.
    return QStringLiteral("lumvaren-core-%1").arg(qEnvironmentVariable("USERNAME"));
#else
    // The user id in the fallback keeps users of a shared temporary directory apart: for user 1000
    // and /tmp it gives /tmp/lumvaren-1000/lumvaren/core.sock.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::temp().filePath(QStringLiteral("lumvaren-%1").arg(currentUid()));
    return QDir(base).filePath(QStringLiteral("%1/%2").arg(QLatin1String(DirectoryName), QLatin1String(FileName)));
#endif
}

QString path(const AppSettings &settings)
{
    const QString configured = settings.string(AppSettings::CoreSocket);
    return configured.isEmpty() ? defaultPath() : configured;
}

QString path()
{
    return path(AppSettings::instance());
}

bool prepareDirectory(const QString &socketPath, QString *why)
{
#ifdef Q_OS_UNIX
    const QString dir = QFileInfo(socketPath).absolutePath();
    const QByteArray native = QFile::encodeName(dir);
    struct stat st {};
    // lstat() does not follow a link, so a link to a directory fails the S_ISDIR test below.
    if (::lstat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            setWhy(why, QStringLiteral("cannot inspect %1: %2").arg(dir, systemError()));
            return false;
        }
        // mkdir() makes a single level, so the levels above have to exist first.
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent)) {
            setWhy(why, QStringLiteral("cannot create %1").arg(parent));
            return false;
        }
        // Created closed from the start, not chmod-ed afterwards.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            setWhy(why, QStringLiteral("cannot create %1: %2").arg(dir, systemError()));
            return false;
        }
        // Another process may have made the directory in the meantime (EEXIST), so whatever is
        // there now is inspected and goes through the same checks as one found at the start.
        if (::lstat(native.constData(), &st) != 0) {
            setWhy(why, QStringLiteral("cannot inspect %1: %2").arg(dir, systemError()));
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        setWhy(why, QStringLiteral("%1 is not a directory").arg(dir));
        return false;
    }
    if (static_cast<qint64>(st.st_uid) != currentUid()) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(dir));
        return false;
    }
    // Any permission bit for group or others is refused, and the mode is reported, not corrected:
    // 0750 & 077 leaves 050 and fails, 0700 leaves 0 and passes.
    if ((st.st_mode & 077) != 0) {
        setWhy(why, QStringLiteral("%1 is open to other users (mode %2)").arg(dir).arg(st.st_mode & 0777, 3, 8, QLatin1Char('0')));
        return false;
    }
    return true;
#else
    Q_UNUSED(socketPath)
    Q_UNUSED(why)
    return true; // named pipes: the pipe's ACL does this job
#endif
}

qint64 currentUid()
{
#ifdef Q_OS_UNIX
    return static_cast<qint64>(::getuid());
#else
    return -1;
#endif
}

std::optional<qint64> peerUid(const QLocalSocket &socket)
{
    const qintptr fd = socket.socketDescriptor();
    // A socket that is not connected has the descriptor -1.
    if (fd < 0)
        return std::nullopt;
#if defined(Q_OS_LINUX)
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return static_cast<qint64>(cred.uid);
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(static_cast<int>(fd), &uid, &gid) != 0)
        return std::nullopt;
    return static_cast<qint64>(uid);
#else
    return std::nullopt;
#endif
}

bool peerIsUser(const QLocalSocket &socket, qint64 expectedUid, QString *why)
{
#ifdef Q_OS_UNIX
    const std::optional<qint64> uid = peerUid(socket);
    // An unknown user counts as a mismatch, so a failed query never lets the peer through.
    if (!uid) {
        setWhy(why, QStringLiteral("the peer's credentials are not available"));
        return false;
    }
    if (*uid != expectedUid) {
        setWhy(why, QStringLiteral("the peer runs as user %1, not %2").arg(*uid).arg(expectedUid));
        return false;
    }
    return true;
#else
    Q_UNUSED(socket)
    Q_UNUSED(expectedUid)
    Q_UNUSED(why)
    return true; // the named pipe's ACL admits only this user
#endif
}

bool peerIsSameUser(const QLocalSocket &socket, QString *why)
{
    return peerIsUser(socket, currentUid(), why);
}

} // namespace CoreSocket
