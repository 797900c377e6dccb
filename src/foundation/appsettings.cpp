#include "appsettings.h"

#include <QLoggingCategory>
#include <QSettings>

#include <optional>

Q_LOGGING_CATEGORY(lcSettings, "AppSettings")

const QHash<QString, QVariant> &AppSettings::defaults()
{
    static const QHash<QString, QVariant> values{
        {EndpointOverride, QString()},
        // The maker's primary API host, tried first during the first starts.
        {InitialEndpoint, QStringLiteral("https://api.lumvaren.com/v1")},
        // No access value is built in; an installation sets its own.
        {AccessValue, QString()},
        // Seed endpoints are "api." + label + "." + this.
        {SeedTld, QStringLiteral("com")},
        // Three seeds in priority order ("lumvaren1" to "lumvaren3").
        {FallbackSeeds, QStringList{QStringLiteral("bHVtdmFyZW4x"), QStringLiteral("bHVtdmFyZW4y"),
                                    QStringLiteral("bHVtdmFyZW4z")}},
        {SourceHosts, QStringList()},
        // Where discovery reads the seed list when the usual address fails:
        // a CDN trace page, a short link to the list's raw file, the raw file
        // itself, a CDN copy of it and five mirrors of the raw host (one
        // service, then a second service's main host and three sub-hosts).
        // The short link and the repository are the maker's own: a release
        // installs the ones the maker holds, since whoever holds them decides
        // which seed list counts as trusted.
        {TracePageUrl, QStringLiteral("https://www.cloudflare.com/cdn-cgi/trace")},
        {SignpostUrl, QStringLiteral("https://bit.ly/lumvaren-seeds")},
        {RawContentBase, QStringLiteral("https://raw.githubusercontent.com")},
        {CdnBase, QStringLiteral("https://cdn.jsdelivr.net")},
        {SourceMirrors, QStringList{QStringLiteral("https://ghproxy.net"), QStringLiteral("https://gh-proxy.com"),
                                    QStringLiteral("https://hk.gh-proxy.com"), QStringLiteral("https://cdn.gh-proxy.com"),
                                    QStringLiteral("https://edgeone.gh-proxy.com")}},
        {RepoOrg, QStringLiteral("tessary")},
        {RepoName, QStringLiteral("lumvaren-seeds")},
        {RepoBranch, QStringLiteral("main")},
        {RepoFile, QStringLiteral("seeds.txt")},
        // Resolved when the system cannot say whether a network is up.
        {DnsProbeHost, QStringLiteral("one.one.one.one")},
        {SupportEmail, QString()},
        {CardProcessorHost, QString()},
        {PromoHint, QString()},
        {CurrencyChoice, QString()},
        {ExtraCaFile, QString()},
        // "host:port" of an HTTP proxy every connection goes through; test
        // installations use it to reach the local backend under real names.
        {Proxy, QString()},
        {CoreSocket, QString()},
    };
    return values;
}

AppSettings::AppSettings() : m_values(defaults()), m_source(QStringLiteral("defaults")) {}

AppSettings AppSettings::fromIni(const QString &iniPath)
{
    AppSettings s;
    if (iniPath.isEmpty())
        return s;
    QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        qCWarning(lcSettings) << "cannot read" << iniPath << "- using the defaults";
        return s;
    }
    s.m_source = iniPath;
    const QStringList keys = ini.allKeys();
    for (const QString &key : keys) {
        if (!defaults().contains(key)) {
            qCWarning(lcSettings) << "unknown key" << key << "in" << iniPath;
            s.m_unknown << key;
            continue;
        }
        QVariant v = ini.value(key);
        if (defaults().value(key).metaType().id() == QMetaType::QStringList && v.metaType().id() == QMetaType::QString)
            v = v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
        s.m_values.insert(key, v);
    }
    return s;
}

AppSettings AppSettings::fromEnvironment()
{
    return fromIni(qEnvironmentVariable(EnvironmentVariable));
}

namespace {
std::optional<AppSettings> &processSettings()
{
    static std::optional<AppSettings> s;
    return s;
}
} // namespace

const AppSettings &AppSettings::instance()
{
    auto &s = processSettings();
    if (!s)
        s = fromEnvironment();
    return *s;
}

void AppSettings::setInstance(const AppSettings &settings)
{
    processSettings() = settings;
}

QVariant AppSettings::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend()) {
        qCWarning(lcSettings) << "no such setting" << key;
        return {};
    }
    return *it;
}

QStringList AppSettings::list(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    const QString s = v.toString();
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void AppSettings::set(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}
