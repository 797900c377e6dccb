/*
 * Turns the discovery enums and the failure record into qualified text such as
 * "DiscoveryStepType.testingBitly".
 */
#include "discoverytypes.h"

QString toString(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus::connected:
        return QStringLiteral("NetworkStatus.connected");
    case NetworkStatus::discovering:
        return QStringLiteral("NetworkStatus.discovering");
    case NetworkStatus::offline:
        break;
    }
    return QStringLiteral("NetworkStatus.offline");
}

QString toString(DiscoveryFailureReason reason)
{
    // The enum value is the index, so the names must follow the declaration order:
    // cloudflareBlocked is 1 and picks the second entry. A reason added without a name here would
    // read past the array.
    static const char *names[] = {"noNetwork", "cloudflareBlocked", "bitlyBlocked",
                                  "githubBlocked", "serverUnreachable", "unknown"};
    return QStringLiteral("DiscoveryFailureReason.") + QLatin1String(names[static_cast<int>(reason)]);
}

QString toString(DiscoveryStepType step)
{
    static const char *names[] = {"detectingNetwork", "checkingPermission", "testingCloudflare", "testingBitly",
                                  "testingGithub"};
    return QStringLiteral("DiscoveryStepType.") + QLatin1String(names[static_cast<int>(step)]);
}

QString DiscoveryFailure::toString() const
{
    // The leading :: is needed because the plain name would find only this member. Both arguments
    // go in together, so a "%1" inside the detail stays as it is.
    return QStringLiteral("DiscoveryFailure(reason: %1, detail: %2)")
        .arg(::toString(reason), detail.value_or(QStringLiteral("null")));
}
