#pragma once

#include <QString>

#include <optional>

class AppSettings;
class QLocalSocket;

// Where the core channel's socket lives and who may use it. The socket sits
// in a directory only its user can enter, on a path nobody else can change,
// and each end checks that the other runs as the same user (peer credentials
// of the Unix socket).
namespace CoreSocket {

inline constexpr const char *DirectoryName = "lumvaren";
inline constexpr const char *FileName = "core.sock";

// The socket of the installation settings ("core/socket"), or the default:
// "lumvaren/core.sock" in the user's runtime directory (XDG_RUNTIME_DIR).
// Empty when there is neither: the channel does not start then (there is no
// fallback to a shared place such as the temporary directory).
QString path(const AppSettings &settings);
QString path(); // with the process-wide settings
QString defaultPath();

// Makes the directory that holds `socketPath` (mode 0700) when it is
// missing, with any missing folders above it, and checks the whole path: the
// socket's directory must be a real directory of this user that nobody else
// can enter, and every directory above it (links resolved, a link itself
// belonging to this user or root) must belong to this user or to root and be
// writable by nobody else unless its sticky bit is set. False, with the
// reason in `why`, when any of it fails; also for an empty path.
bool prepareDirectory(const QString &socketPath, QString *why = nullptr);
// The same checks without creating anything, for the client.
bool checkDirectory(const QString &socketPath, QString *why = nullptr);

// The user id this process runs as (-1 where there is none).
qint64 currentUid();
// The user id of the process at the other end of a connected socket, or
// absent when the system does not tell.
std::optional<qint64> peerUid(const QLocalSocket &socket);
// The other end runs as `expectedUid` (by default this process's user).
bool peerIsUser(const QLocalSocket &socket, qint64 expectedUid, QString *why = nullptr);
bool peerIsSameUser(const QLocalSocket &socket, QString *why = nullptr);

// For the client, once connected: the server at the other end must run as
// `expectedUid` (this process's user by default), as the core checks its
// clients. Otherwise the connection is aborted and false returned.
bool acceptServer(QLocalSocket &socket, qint64 expectedUid, QString *why = nullptr);
bool acceptServer(QLocalSocket &socket, QString *why = nullptr);

} // namespace CoreSocket
