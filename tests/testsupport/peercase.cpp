#include "peercase.h"

#include "peersettings.h"
#include "settle.h"

PeerCase::PeerCase() = default;

PeerCase::~PeerCase()
{
    stop();
}

bool PeerCase::start(const QVariantMap &extraSettings)
{
    stop();
    m_peer = std::make_unique<BackendPeer>();
    if (!m_peer->startForTests())
        return false;
    PeerSettings::install(m_peer->proxyPort(), extraSettings);
    return true;
}

void PeerCase::stop()
{
    if (!m_peer && !m_clock)
        return;
    // Sockets and their timers go before the clock that drives them.
    m_peer.reset();
    settle();
    m_clock.reset();
}

FakeClock &PeerCase::clock()
{
    if (!m_clock)
        m_clock = std::make_unique<FakeClock>();
    return *m_clock;
}

QString PeerCase::errorString() const
{
    return m_peer ? m_peer->errorString() : QString();
}
