/*
 * Builds the settings for the local backend in three layers: a map of defaults, an AppSettings
 * made from that map plus the caller's extras, and the installation of the result for the whole
 * process.
 */
#include "peersettings.h"

#include "testhosts.h"
#include "testpaths.h"

namespace PeerSettings {

QVariantMap values(quint16 proxyPort)
{
    return {
        {QString::fromLatin1(AppSettings::ExtraCaFile), TestPaths::caFile()},
        {QString::fromLatin1(AppSettings::Proxy), QStringLiteral("127.0.0.1:%1").arg(proxyPort)},
        {QString::fromLatin1(AppSettings::CardProcessorHost), TestHosts::cardProcessorHost()},
        {QString::fromLatin1(AppSettings::StoreStandIn), TestHosts::storeHost()},
        {QString::fromLatin1(AppSettings::PromoHint), QStringLiteral("WELCOME")},
    };
}

AppSettings forProxy(quint16 proxyPort, const QVariantMap &extra)
{
    QVariantMap all = values(proxyPort);
    // Inserting a map overwrites equal keys, so a Proxy in `extra` replaces the one built from
    // `proxyPort`.
    all.insert(extra);
    AppSettings settings;
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        settings.set(it.key(), it.value());
    return settings;
}

AppSettings install(quint16 proxyPort, const QVariantMap &extra)
{
    const AppSettings settings = forProxy(proxyPort, extra);
    AppSettings::setInstance(settings);
    return settings;
}

} // namespace PeerSettings
