#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The words discovery and its callers share: the connection state, why the
// backend cannot be reached, the steps a run reports, and a seed with the
// endpoint it stands for.

// The state of the backend connection.
enum class NetworkStatus { connected, discovering, offline };
QString toString(NetworkStatus status); // "NetworkStatus.connected"

// Why the backend cannot be reached. Consumers that keep one message per
// reason select it by this order.
enum class DiscoveryFailureReason { noNetwork, cloudflareBlocked, bitlyBlocked, githubBlocked, serverUnreachable, unknown };
QString toString(DiscoveryFailureReason reason); // "DiscoveryFailureReason.noNetwork"

struct DiscoveryFailure
{
    DiscoveryFailureReason reason = DiscoveryFailureReason::unknown;
    std::optional<QString> detail;

    // "DiscoveryFailure(reason: DiscoveryFailureReason.x, detail: <detail or null>)"
    QString toString() const;
};

enum class DiscoveryStepType { detectingNetwork, checkingPermission, testingCloudflare, testingBitly, testingGithub };
QString toString(DiscoveryStepType step);

struct DiscoveryProgress
{
    DiscoveryStepType step = DiscoveryStepType::detectingNetwork;
    QString detail;
};

// A seed and the endpoint it stands for.
struct SeedEndpoint
{
    QString seed;
    QString endpoint;
};

// Asks whether an endpoint is a live backend.
using EndpointProbe = std::function<QCoro::Task<bool>(QString endpoint)>;
