#pragma once

#include "appsettings.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Host names the test certificate covers beyond the backend's own
// (api.lumvaren.test, and any name directly under lumvaren.test for hosts a
// test makes up). Keep in step with cert-names.txt.
namespace TestHosts {

// Seed endpoints are "api." + label + "." + seedTld.
inline QString seedTld() { return QStringLiteral("test"); }
inline QString seedHost(const QString &label) { return QStringLiteral("api.%1.%2").arg(label, seedTld()); }
inline QString seedEndpoint(const QString &label) { return QStringLiteral("https://%1/v1").arg(seedHost(label)); }

// Labels served under the seed TLD: three fallbacks, six listed seeds, two
// pool seeds and three of mixed case and digits. Each fallback label is nine
// characters, so its seed is twelve base64 characters.
inline QStringList fallbackLabels()
{
    return {QStringLiteral("fallback1"), QStringLiteral("fallback2"), QStringLiteral("fallback3")};
}
inline QStringList seedLabels()
{
    return fallbackLabels()
           + QStringList{QStringLiteral("seed-0001"), QStringLiteral("seed-0002"), QStringLiteral("seed-0003"),
                         QStringLiteral("seed-0004"), QStringLiteral("seed-0005"), QStringLiteral("seed-0006"),
                         QStringLiteral("pooled-01"), QStringLiteral("pooled-02"), QStringLiteral("k3Xq9Lm2a"),
                         QStringLiteral("Zr7pQ2nW4"), QStringLiteral("b64-Label-9")};
}

// The card processor's and the in-app purchase store's stand-ins.
inline QString cardProcessorHost() { return QStringLiteral("processor.lumvaren.test"); }
inline QString storeHost() { return QStringLiteral("store.lumvaren.test"); }

// Stand-ins for the public discovery sources.
inline QString traceHost() { return QStringLiteral("trace.sources.test"); }
inline QString signpostHost() { return QStringLiteral("short.sources.test"); }
inline QString rawContentHost() { return QStringLiteral("raw.content.test"); }
inline QString cdnHost() { return QStringLiteral("cdn.sources.test"); }
inline QStringList mirrorHosts()
{
    return {QStringLiteral("mirror-one.sources.test"), QStringLiteral("mirror-two.sources.test"),
            QStringLiteral("a.mirror-two.sources.test"), QStringLiteral("b.mirror-two.sources.test"),
            QStringLiteral("c.mirror-two.sources.test")};
}

// The seed of a label: base64 of its UTF-8 bytes.
inline QString seedOf(const QString &label) { return QString::fromLatin1(label.toUtf8().toBase64()); }

// Where the seed list lives on the stand-in raw host, and the URLs discovery
// builds from it.
inline QString repoOrg() { return QStringLiteral("lumvaren"); }
inline QString repoName() { return QStringLiteral("seeds"); }
inline QString repoBranch() { return QStringLiteral("main"); }
inline QString repoFile() { return QStringLiteral("list/seeds.txt"); }
inline QString rawPath() { return QStringLiteral("/lumvaren/seeds/main/list/seeds.txt"); }
inline QString rawUrl() { return QStringLiteral("https://") + rawContentHost() + rawPath(); }
inline QString cdnPath() { return QStringLiteral("/gh/lumvaren/seeds@main/list/seeds.txt"); }
// A mirror is asked for the whole raw URL under its own host.
inline QString mirrorPath() { return QLatin1Char('/') + rawUrl(); }

// Installation settings that lead every address discovery uses to the
// stand-ins: sources, seed TLD, fallbacks and the initial endpoint. The DNS
// probe host resolves without a network.
inline QVariantMap discoverySettings()
{
    QStringList mirrors;
    for (const QString &host : mirrorHosts())
        mirrors << QStringLiteral("https://") + host;
    QStringList fallbacks;
    for (const QString &label : fallbackLabels())
        fallbacks << seedOf(label);
    return {
        {QString::fromLatin1(AppSettings::InitialEndpoint), QStringLiteral("https://api.lumvaren.test/v1")},
        {QString::fromLatin1(AppSettings::SeedTld), seedTld()},
        {QString::fromLatin1(AppSettings::FallbackSeeds), fallbacks},
        {QString::fromLatin1(AppSettings::TracePageUrl), QStringLiteral("https://") + traceHost() + QStringLiteral("/cdn-cgi/trace")},
        {QString::fromLatin1(AppSettings::SignpostUrl), QStringLiteral("https://") + signpostHost() + QStringLiteral("/seeds")},
        {QString::fromLatin1(AppSettings::RawContentBase), QStringLiteral("https://") + rawContentHost()},
        {QString::fromLatin1(AppSettings::CdnBase), QStringLiteral("https://") + cdnHost()},
        {QString::fromLatin1(AppSettings::SourceMirrors), mirrors},
        {QString::fromLatin1(AppSettings::RepoOrg), repoOrg()},
        {QString::fromLatin1(AppSettings::RepoName), repoName()},
        {QString::fromLatin1(AppSettings::RepoBranch), repoBranch()},
        {QString::fromLatin1(AppSettings::RepoFile), repoFile()},
        {QString::fromLatin1(AppSettings::DnsProbeHost), QStringLiteral("localhost")},
    };
}

} // namespace TestHosts
