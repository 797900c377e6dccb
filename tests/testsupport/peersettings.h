#pragma once

#include "appsettings.h"

#include <QVariantMap>

// The installation settings that point a client in this process at the local
// backend: the test CA as an extra trusted root, and the backend's proxy for
// every name.
namespace PeerSettings {

// The peer's own settings by key.
QVariantMap values(quint16 proxyPort);
// The peer's settings as settings; `extra` adds to them or replaces them.
AppSettings forProxy(quint16 proxyPort, const QVariantMap &extra = {});
// Makes them the process-wide settings, and gives them.
AppSettings install(quint16 proxyPort, const QVariantMap &extra = {});

} // namespace PeerSettings
