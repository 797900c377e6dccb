#pragma once

#include <QString>

#include <optional>

// What the host mapping does with a connection to a named host.
enum class PeerHostRule {
    Serve,          // lead it to the server
    WrongName,      // lead it to a server whose certificate names another host
    Refuse,         // answer the CONNECT with 503: the client sees a refused connection
    UnknownHost,    // answer the CONNECT with 404: the client sees an unknown host
    Reset,          // accept the CONNECT, then drop the connection at the first TLS byte
    BlackHole,      // never answer the CONNECT (a connection that times out)
    StallHandshake, // accept the CONNECT, then never answer the TLS handshake
};

// The rule a scenario file names ("serve", "wrong_name", "refuse",
// "unknown_host", "reset", "blackhole", "stall_handshake").
std::optional<PeerHostRule> peerHostRuleNamed(const QString &name);
