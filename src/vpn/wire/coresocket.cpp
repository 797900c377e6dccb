#include "coresocket.h"

#include "appsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <climits>
#include <cstdlib>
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
    // Only the user's runtime directory: a shared place such as the temporary
    // directory lets another user create or swap the folder first. (Qt's own
    // runtime location would fall back to one there.)
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return QString();
    return QDir(runtime).filePath(QStringLiteral("%1/%2").arg(QLatin1String(DirectoryName), QLatin1String(FileName)));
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

#ifdef Q_OS_UNIX
namespace {

bool ownedByUserOrRoot(const struct stat &st)
{
    return st.st_uid == 0 || static_cast<qint64>(st.st_uid) == currentUid();
}

QString modeText(mode_t mode)
{
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// The prefixes of an absolute, clean path from the root down: "/", "/a", "/a/b".
QStringList prefixesOf(const QString &path)
{
    QStringList out{QStringLiteral("/")};
    QString current;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        out << current;
    }
    return out;
}

enum class Place { Above, Own };

// A directory above the socket's own (links resolved) must belong to this
// user or to root, and nobody else may change what is in it, unless its
// sticky bit keeps them from replacing entries that are not theirs. The
// socket's own must be a real directory of this user that nobody else can
// enter.
bool checkPlace(const QString &dir, Place place, QString *why)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) {
        setWhy(why, QStringLiteral("cannot inspect %1: %2").arg(dir, systemError()));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        setWhy(why, QStringLiteral("%1 is not a directory").arg(dir));
        return false;
    }
    const bool own = place == Place::Own;
    if (own ? static_cast<qint64>(st.st_uid) != currentUid() : !ownedByUserOrRoot(st)) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(dir));
        return false;
    }
    if (own && (st.st_mode & 077) != 0) {
        setWhy(why, QStringLiteral("%1 is open to other users (mode %2)").arg(dir, modeText(st.st_mode)));
        return false;
    }
    if (!own && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        setWhy(why, QStringLiteral("%1 can be changed by other users (mode %2)").arg(dir, modeText(st.st_mode)));
        return false;
    }
    return true;
}

bool checkDirectoryOf(const QString &socketPath, bool create, QString *why)
{
    if (socketPath.isEmpty()) {
        setWhy(why, QStringLiteral("no place for the core socket: set core/socket or XDG_RUNTIME_DIR"));
        return false;
    }
    const QString dir = QDir::cleanPath(QFileInfo(socketPath).absolutePath());
    QStringList above = prefixesOf(dir);
    above.removeLast();

    // The directories above that exist, as written: a link among them must
    // itself belong to this user or to root.
    qsizetype existing = 0;
    for (const QString &prefix : std::as_const(above)) {
        struct stat st {};
        if (::lstat(QFile::encodeName(prefix).constData(), &st) != 0) {
            if (errno != ENOENT) {
                setWhy(why, QStringLiteral("cannot inspect %1: %2").arg(prefix, systemError()));
                return false;
            }
            break;
        }
        if (S_ISLNK(st.st_mode) && !ownedByUserOrRoot(st)) {
            setWhy(why, QStringLiteral("%1 is a link of another user").arg(prefix));
            return false;
        }
        ++existing;
    }
    // Every directory of the real path to the deepest of them.
    if (existing > 0) {
        char real[PATH_MAX];
        if (!::realpath(QFile::encodeName(above.at(existing - 1)).constData(), real)) {
            setWhy(why, QStringLiteral("cannot resolve %1: %2").arg(above.at(existing - 1), systemError()));
            return false;
        }
        for (const QString &prefix : prefixesOf(QFile::decodeName(real))) {
            if (!checkPlace(prefix, Place::Above, why))
                return false;
        }
    }

    // The missing ones, and the socket's own, are made closed from the start.
    QStringList toMake = above.mid(existing);
    toMake << dir;
    for (const QString &d : std::as_const(toMake)) {
        const QByteArray native = QFile::encodeName(d);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            if (errno != ENOENT) {
                setWhy(why, QStringLiteral("cannot inspect %1: %2").arg(d, systemError()));
                return false;
            }
            if (!create) {
                setWhy(why, QStringLiteral("%1 does not exist").arg(d));
                return false;
            }
            if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
                setWhy(why, QStringLiteral("cannot create %1: %2").arg(d, systemError()));
                return false;
            }
        }
        // Checked after making it too: someone else may have been first.
        if (d != dir && !checkPlace(d, Place::Above, why))
            return false;
    }
    return checkPlace(dir, Place::Own, why);
}

} // namespace
#endif

bool prepareDirectory(const QString &socketPath, QString *why)
{
#ifdef Q_OS_UNIX
    return checkDirectoryOf(socketPath, true, why);
#else
    Q_UNUSED(socketPath)
    Q_UNUSED(why)
    return true; // named pipes: the pipe's ACL does this job
#endif
}

bool checkDirectory(const QString &socketPath, QString *why)
{
#ifdef Q_OS_UNIX
    return checkDirectoryOf(socketPath, false, why);
#else
    Q_UNUSED(socketPath)
    Q_UNUSED(why)
    return true;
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

bool acceptServer(QLocalSocket &socket, qint64 expectedUid, QString *why)
{
    if (peerIsUser(socket, expectedUid, why))
        return true;
    socket.abort();
    return false;
}

bool acceptServer(QLocalSocket &socket, QString *why)
{
    return acceptServer(socket, currentUid(), why);
}

} // namespace CoreSocket
