#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class NetworkManager;
class PrefetchHost;

// What the bootstrap prefetch found out about the endpoint.
struct BootstrapResult
{
    bool verified = false; // the key answer had the expected shape
};

// The start-up prefetch of one client: the answers of every cacheable call in
// one POST "/bootstrap" whose sections become cache entries, the separate
// background calls for what it did not serve, the key check that tells the
// endpoint is the client's backend, and the endpoints whose bootstrap exchange
// failed in this process. It fills the client through its PrefetchHost side;
// endpoints that have no bootstrap route are remembered across runs by the
// network manager.
class BootstrapPrefetch
{
public:
    static constexpr std::chrono::seconds kBootstrapTimeout{8};
    // The key check's limit once the bootstrap exchange itself failed.
    static constexpr std::chrono::seconds kKeyCheckAfterFailure{4};

    BootstrapPrefetch(PrefetchHost &client, NetworkManager &network);

    // With `verifyKey` the key answer is checked too.
    QCoro::Task<BootstrapResult> run(bool verifyKey);
    // Starts a background call for each key that is not served yet.
    void prefetch(const QStringList &keys, const std::optional<QString> &token);

    bool isNoBootstrapHost(const QString &endpoint) const { return m_noBootstrapHosts.contains(endpoint); }
    // Tests: as in a fresh process.
    void reset() { m_noBootstrapHosts.clear(); }

private:
    PrefetchHost &m_client;
    NetworkManager &m_network;
    QSet<QString> m_noBootstrapHosts;
};
