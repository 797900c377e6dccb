#include "peercase.h"

#include "peersettings.h"
#include "pooledhttpclient.h"
#include "settle.h"

#include <algorithm>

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
    // Sockets and their timers go before the clock that drives them; the
    // data goes with the backend.
    m_data = nullptr;
    m_peer.reset();
    settle();
    m_clock.reset();
}

BackendData *PeerCase::freshData()
{
    delete m_data;
    m_data = new BackendData(m_peer.get());
    m_peer->clearFaults();
    m_peer->clearRecord();
    return m_data;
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

DriveOptions PeerCase::holdingFor(const BackendPeer *peer, DriveOptions options)
{
    options.holdClock = [peer] { return PooledHttpClient::inFlightEverywhere() > peer->answersHeld(); };
    return options;
}

DriveOptions PeerCase::driveOptions(std::chrono::milliseconds realQuiet) const
{
    DriveOptions options;
    options.realQuiet = realQuiet;
    BackendPeer *peer = m_peer.get();
    // Answers still held from earlier work (a hung request whose client gave
    // up, its connection not yet gone) are not this drive's.
    const int earlier = peer ? peer->answersHeld() : 0;
    options.holdClock = [peer, earlier] {
        const int held = peer ? std::max(0, peer->answersHeld() - earlier) : 0;
        return PooledHttpClient::inFlightEverywhere() > held;
    };
    return options;
}
