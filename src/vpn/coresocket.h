#pragma once

#include <QString>

#include <optional>

class AppSettings;
class QLocalSocket;

// Where the core channel's socket lives and who may use it. The socket sits
// in a directory only its user can enter, and each end checks that the other
// runs as the same user (peer credentials of the Unix socket).
namespace CoreSocket {

inline constexpr const char *DirectoryName = "lumvaren";
inline constexpr const char *FileName = "core.sock";

// The socket of the installation settings ("core/socket"), or the default:
// "lumvaren/core.sock" in the user's runtime directory, else in a per-user
// folder of the temporary directory.
QString path(const AppSettings &settings);
QString path(); // with the process-wide settings
QString defaultPath();

// Makes the directory that holds `socketPath` (mode 0700) when it is missing,
// and checks that it is a real directory of this user that nobody else can
// enter. False, with the reason in `why`, when it is not.
bool prepareDirectory(const QString &socketPath, QString *why = nullptr);

// The user id this process runs as (-1 where there is none).
qint64 currentUid();
// The user id of the process at the other end of a connected socket, or
// absent when the system does not tell.
std::optional<qint64> peerUid(const QLocalSocket &socket);
// The other end runs as `expectedUid` (by default this process's user).
bool peerIsUser(const QLocalSocket &socket, qint64 expectedUid, QString *why = nullptr);
bool peerIsSameUser(const QLocalSocket &socket, QString *why = nullptr);

} // namespace CoreSocket
