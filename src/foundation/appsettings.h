#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// Settings of the build and of the installation: compiled-in defaults,
// overridable by an INI file whose path is in the environment variable
// LUMVAREN_SETTINGS. Read once at start; the values never change while the
// program runs. Preferences the user changes live elsewhere (QSettings).
//
// Keys are "group/name"; every key the program reads has a default in
// appsettings.cpp, so a typo in an INI file is reported rather than silently
// used.
//
// The INI file: "[group]" lines, "name=value" lines, and comment lines whose
// first character is ";" or "#". A text key takes the whole value, commas,
// semicolons and all; a list key splits it at commas. A value in double
// quotes is taken inside them, with backslash escapes (\\, \", \n, \t, \r).
class AppSettings
{
public:
    static constexpr const char *EnvironmentVariable = "LUMVAREN_SETTINGS";

    // Well-known keys.
    static constexpr const char *EndpointOverride = "backend/endpoint_override";
    static constexpr const char *InitialEndpoint = "backend/initial_endpoint";
    static constexpr const char *AccessValue = "backend/access_value";
    static constexpr const char *SeedTld = "discovery/seed_tld";
    static constexpr const char *FallbackSeeds = "discovery/fallback_seeds";
    static constexpr const char *SourceHosts = "discovery/source_hosts";
    static constexpr const char *SourceMirrors = "discovery/source_mirrors";
    static constexpr const char *TracePageUrl = "discovery/trace_url";
    static constexpr const char *SignpostUrl = "discovery/signpost_url";
    static constexpr const char *RawContentBase = "discovery/raw_content_base";
    static constexpr const char *CdnBase = "discovery/cdn_base";
    static constexpr const char *RepoOrg = "discovery/repo_org";
    static constexpr const char *RepoName = "discovery/repo_name";
    static constexpr const char *RepoBranch = "discovery/repo_branch";
    static constexpr const char *RepoFile = "discovery/repo_file";
    static constexpr const char *DnsProbeHost = "discovery/dns_probe_host";
    static constexpr const char *SupportEmail = "app/support_email";
    // The product's web site; a host ending in ".example.invalid" marks a build without one.
    static constexpr const char *Website = "app/website";
    static constexpr const char *CardProcessorHost = "payment/card_processor_host";
    static constexpr const char *PromoHint = "payment/promo_hint";
    static constexpr const char *CurrencyChoice = "payment/currency_choice";
    // The https host of a store stand-in that in-app purchases go to (test
    // installations); empty: this build has no in-app purchase service.
    static constexpr const char *StoreStandIn = "payment/store_stand_in";
    static constexpr const char *ExtraCaFile = "network/extra_ca_file";
    static constexpr const char *Proxy = "network/proxy";
    static constexpr const char *CoreSocket = "core/socket";
    static constexpr const char *ZoneDomain = "vpn/zone_domain";

    AppSettings();

    // Defaults overlaid with the INI file at `iniPath` (when non-empty).
    // Unknown keys are skipped with a warning and listed in unknownKeys().
    // An endpoint override that is not a plain https address (user info, a
    // query or a fragment in it, or another scheme) is refused with a warning
    // and the built-in endpoint stays.
    static AppSettings fromIni(const QString &iniPath);
    // The same for INI text; `source` names it in warnings and source().
    static AppSettings fromIniText(QByteArrayView text, const QString &source);
    // The INI file named by LUMVAREN_SETTINGS, or the defaults.
    static AppSettings fromEnvironment();

    // The process-wide settings; loaded from the environment on first use.
    static const AppSettings &instance();
    // Replaces the process-wide settings (start-up and tests).
    static void setInstance(const AppSettings &settings);

    QVariant value(const QString &key) const;
    QString string(const QString &key) const { return value(key).toString(); }
    QStringList list(const QString &key) const;
    // The product's web site ("app/website"), the base of the referral links.
    QString websiteAddress() const { return string(QString::fromLatin1(Website)); }
    bool contains(const QString &key) const { return m_values.contains(key); }
    void set(const QString &key, const QVariant &value); // tests and the settings builder

    QString source() const { return m_source; }
    QStringList unknownKeys() const { return m_unknown; }

    // The compiled-in defaults of every key.
    static const QHash<QString, QVariant> &defaults();

    // Why `url` cannot serve as the backend's address, or empty when it can:
    // it must be https with a host, and carry no user info, query or fragment.
    static QString endpointProblem(const QUrl &url);
    // An address as logs may show it: without user info, query or fragment.
    static QString addressForLog(const QUrl &url);

private:
    QHash<QString, QVariant> m_values;
    QString m_source;
    QStringList m_unknown;
};
