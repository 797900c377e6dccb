#pragma once

#include <QString>

// The way the local backend names what it serves: paths relative to the
// "/v1" base, host names without ports, and the keys of routes and faults.
namespace PeerPaths {

// The path without the "/v1" base ("/v1" itself is "/"); other paths stay
// as they are.
QString stripBase(const QString &path);
// "Host" or CONNECT target without its port, in lower case.
QString hostOnly(QString hostPort);
// "METHOD /path" or "host METHOD /path", normalised (the path without the
// API base); empty when malformed.
QString normalisedKey(const QString &key);

} // namespace PeerPaths
