#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A proxy node of the configuration that can be probed: where it listens and
// the TLS identity to test it with.
struct ProbeNode
{
    QString tag;
    QString server;
    int port = 0;
    // The server name for the TLS handshake; absent: TCP only.
    std::optional<QString> sni;
    // The ALPN protocols offered in the handshake (none when empty).
    QStringList alpn;
    // Position of the outbound in `outbounds`, counting every entry.
    int index = 0;

    // "server|port|sni": outbounds that share it share one probe result.
    QString probeKey() const { return key.isEmpty() ? makeProbeKey() : key; }
    QString makeProbeKey() const;
    // The probe key as the graph worked it out (empty on a node made by hand).
    QString key;
};
