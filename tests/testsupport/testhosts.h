#pragma once

#include <QString>
#include <QStringList>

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

} // namespace TestHosts
