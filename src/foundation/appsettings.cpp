#include "appsettings.h"

#include <QLoggingCategory>
#include <QSettings>

#include <optional>

Q_LOGGING_CATEGORY(lcSettings, "AppSettings")

const QHash<QString, QVariant> &AppSettings::defaults()
{
    static const QHash<QString, QVariant> values{
        {EndpointOverride, QString()},
        {InitialEndpoint, QString()},
        // No access value is built in; an installation sets its own.
        {AccessValue, QString()},
        {SeedTld, QString()},
        {FallbackSeeds, QStringList()},
        {SourceHosts, QStringList()},
        {SourceMirrors, QStringList()},
        {SupportEmail, QString()},
        {CardProcessorHost, QString()},
        {PromoHint, QString()},
        {CurrencyChoice, QString()},
        {ExtraCaFile, QString()},
        // "host:port" of an HTTP proxy every connection goes through; test
        // installations use it to reach the local backend under real names.
        {Proxy, QString()},
        {CoreSocket, QString()},
        // The service's domain under which every server zone has a host name
        // ("sg" is probed at "sg.<zone domain>").
        {ZoneDomain, QString()},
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
