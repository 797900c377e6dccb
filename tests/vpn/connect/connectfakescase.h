#pragma once

#include "dashboardfakes.h"
#include "fakeclock.h"
#include "fakeconnectivity.h"
#include "settle.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace {

const QString kPast = QStringLiteral("2025-06-01T00:00:00Z");
const QString kFuture = QStringLiteral("2027-06-01T00:00:00Z");

QString encode(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64());
}

// A configuration whose core cache file is on.
const QByteArray kConfig = R"({"log":{"level":"info"},"experimental":{"cache_file":{"enabled":true,"path":"cache.db"}},"outbounds":[]})";

} // namespace

// What a case of the connect flow, alone or behind the dashboard page, stands
// on: the fake clock, the network, account and tunnel as the test sets them,
// and the orb a press comes from. A test class derives from QObject and from
// this, makes the fakes from its init() and drops them from its cleanup(),
// after the flow or page that uses them.
class ConnectFakesCase
{
protected:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeConnectivity> m_network;
    std::unique_ptr<FakeDashboardAccount> m_account;
    std::unique_ptr<FakeDashboardTunnel> m_tunnel;
    std::unique_ptr<QObject> m_orb; // the orb item a press comes from

    void makeFakes()
    {
        m_clock = std::make_unique<FakeClock>();
        m_network = std::make_unique<FakeConnectivity>();
        ConnectivityWatcher::setInstance(m_network.get());
        m_account = std::make_unique<FakeDashboardAccount>();
        m_tunnel = std::make_unique<FakeDashboardTunnel>();
        m_orb = std::make_unique<QObject>();
    }

    void dropFakes()
    {
        ConnectivityWatcher::setInstance(nullptr);
        m_tunnel.reset();
        m_account.reset();
        m_clock.reset();
    }

    void advance(std::chrono::milliseconds by)
    {
        m_clock->advance(by);
        settle();
    }
};
