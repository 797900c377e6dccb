#pragma once

#include "async.h"
#include "devicemap.h"
#include "json.h"
#include "utctime.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class ApiClient;
class ConfigKeyStore;
class Preferences;
class Timer;

// The app-wide holder of the user's settings (theme, language, route mode,
// chosen zone, the hidden service-log switch) and of the cached copies of
// backend data that screens show before, or instead of, a fresh answer. Every
// item lives in memory and in the preferences; a writer sets the memory,
// notifies (changed()), then writes the preferences. The VPN configuration is
// sealed before it reaches the preferences, with a key kept in the credential
// store; without a reachable store it stays in memory for the run.
class SettingsProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SettingsProvider is built by the application root")
    /// The chosen theme: the system's, light or dark.
    Q_PROPERTY(ThemeMode themeMode READ themeMode WRITE setThemeMode NOTIFY changed)
    /// The user chose a theme (not only the system's).
    Q_PROPERTY(bool hasThemePreference READ hasThemePreference NOTIFY changed)
    /// The dark palette is in use.
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY changed)
    /// The chosen language tag; empty to follow the system's languages.
    Q_PROPERTY(QString localeTag READ localeTag NOTIFY changed)
    /// The language tag in use now.
    Q_PROPERTY(QString currentLocaleTag READ currentLocaleTag NOTIFY changed)
    /// The application version text.
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    /// The version as shown ("v" and the version; empty without one).
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    /// Taps so far towards unlocking the service logs.
    Q_PROPERTY(int serviceLogTapCount READ serviceLogTapCount NOTIFY changed)
    /// The hidden service-log switch is on.
    Q_PROPERTY(bool showServiceLogs READ showServiceLogs NOTIFY changed)
    /// All traffic goes through the tunnel (not only the rule sets').
    Q_PROPERTY(bool isRouteModeGlobal READ isRouteModeGlobal WRITE setRouteModeGlobal NOTIFY changed)
    /// The remembered zone; empty for the automatic choice.
    Q_PROPERTY(QString selectedZone READ selectedZoneText NOTIFY changed)
    /// A membership is cached from an earlier answer.
    Q_PROPERTY(bool hasCachedMembership READ hasCachedMembership NOTIFY changed)
    /// The cached membership's expiry has passed (or none is known).
    Q_PROPERTY(bool isCachedMembershipExpired READ isCachedMembershipExpired NOTIFY changed)
    /// The cached server list.
    Q_PROPERTY(QVariant serverList READ serverListVariant NOTIFY changed)
    /// The cached products.
    Q_PROPERTY(QVariant cachedProducts READ cachedProductsVariant NOTIFY changed)
    /// The cached bonuses.
    Q_PROPERTY(QVariant cachedBonuses READ cachedBonusesVariant NOTIFY changed)
    /// The cached membership map.
    Q_PROPERTY(QVariant cachedMembership READ cachedMembershipVariant NOTIFY changed)
    /// The stored items have been read.
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY loaded)
public:
    enum class ThemeMode { System, Light, Dark };
    Q_ENUM(ThemeMode)

    struct LocaleChoice
    {
        QString language;
        QString region; // empty when none was given
        bool operator==(const LocaleChoice &) const = default;
    };

    static constexpr std::chrono::seconds kTapWindow{2};
    static constexpr int kTapsToUnlock = 5;
    static constexpr std::chrono::hours kConfigFresh{24};

    // Over the process's preferences, client and credential store. Starts
    // loading at once; `loaded` fires when it has finished.
    explicit SettingsProvider(QObject *parent = nullptr);
    // Over the given ones (a null key store: the configuration is never
    // written to the preferences).
    SettingsProvider(Preferences &prefs, ApiClient &client, ConfigKeyStore *keyStore, QObject *parent = nullptr);
    ~SettingsProvider() override;

    // The full preference key of an item (StorageKeys' prefix + name).
    static QString key(const char *name);

    // ---- readers -------------------------------------------------------------
    bool isLoaded() const { return m_loadedLatch.isOpen(); }
    // Completes when the start-up load has finished (at once afterwards).
    QCoro::Task<> waitLoaded();

    ThemeMode themeMode() const { return m_themeMode; }
    bool hasThemePreference() const { return m_hasThemePreference; }
    bool isDarkMode() const;
    const std::optional<LocaleChoice> &locale() const { return m_locale; }
    QString localeTag() const;
    QString currentLocaleTag() const;
    static LocaleChoice parseLocale(const QString &tag);
    QString appVersion() const { return m_appVersion; }
    QString versionLabel() const;
    int serviceLogTapCount() const { return m_tapCount; }
    bool showServiceLogs() const { return m_showServiceLogs; }
    bool isRouteModeGlobal() const { return m_routeModeGlobal; }
    const std::optional<DeviceMap> &deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(const std::optional<DeviceMap> &info);

    const std::optional<QString> &encodedConfig() const { return m_encodedConfig; }
    const std::optional<UtcTime> &encodedConfigSavedAt() const { return m_encodedConfigSavedAt; }
    // Missing or empty text, no saved-at time, or saved more than 24 h ago
    // (exactly 24 h is fresh; a saved-at time in the future is fresh).
    bool isEncodedConfigStale() const;
    // Whether the configuration reaches the preferences (sealed); false while
    // no credential store could be reached.
    bool configPersists() const { return m_configPersists; }

    const std::optional<Json> &serverList() const { return m_serverList; }
    const std::optional<QString> &selectedZone() const { return m_selectedZone; }
    QString selectedZoneText() const { return m_selectedZone.value_or(QString()); }
    const std::optional<QString> &membershipExpiredAt() const { return m_membershipExpiredAt; }
    const std::optional<Json> &cachedMembership() const { return m_cachedMembership; }
    bool hasCachedMembership() const { return m_cachedMembership.has_value(); }
    bool isCachedMembershipExpired() const;
    const std::optional<Json> &cachedProducts() const { return m_cachedProducts; }
    const std::optional<Json> &cachedBonuses() const { return m_cachedBonuses; }
    const std::optional<Json> &cachedReferralRules() const { return m_cachedReferralRules; }
    const std::optional<Json> &cachedDownlineData() const { return m_cachedDownlineData; }
    const std::optional<Json> &cachedCommissionStats() const { return m_cachedCommissionStats; }
    const std::optional<Json> &cachedCommissionHistory() const { return m_cachedCommissionHistory; }
    const std::optional<Json> &cachedReferralStats() const { return m_cachedReferralStats; }
    const std::optional<Json> &cachedSupportTickets() const { return m_cachedSupportTickets; }
    QHash<QString, QString> supportTicketLastSeen() const { return m_ticketLastSeen; }
    std::optional<Json> loadCachedLegalDocuments() const;

    QVariant serverListVariant() const;
    QVariant cachedProductsVariant() const;
    QVariant cachedBonusesVariant() const;
    QVariant cachedMembershipVariant() const;

    // ---- writers -------------------------------------------------------------
    void saveServerListCache(const Json &list);
    void saveProductsCache(const Json &list);
    void saveBonusesCache(const Json &list);
    void saveReferralRulesCache(const Json &object);
    void saveDownlineCache(const Json &object);
    void saveCommissionStatsCache(const Json &object);
    void saveCommissionHistoryCache(const Json &list);
    void saveReferralStatsCache(const Json &object);
    void saveSupportTicketsCache(const Json &list);
    void setSelectedZone(const std::optional<QString> &zone);
    void saveMembershipCache(const Json &membership);
    void clearMembershipCache();
    // Keeps the saved-at time when the text is the one held; completes when
    // the sealed text is written (or, without a store, at once).
    QCoro::Task<> saveEncodedConfig(QString text);
    Q_INVOKABLE void setThemeMode(ThemeMode mode);
    Q_INVOKABLE void toggleTheme();
    Q_INVOKABLE void setLanguage(const QString &tag); // empty: follow the system
    void setLanguage(const std::optional<QString> &tag);
    Q_INVOKABLE void setRouteModeGlobal(bool global);
    void markTicketSeen(const QString &ticketId, const QString &time);
    Q_INVOKABLE void registerServiceLogTap();
    bool saveLegalDocuments(const Json &documents);
    Q_INVOKABLE void clearUserData();

signals:
    void changed();
    void loaded();

private:
    void start();
    QCoro::Task<> load();
    void loadPlain();
    QCoro::Task<> loadConfig();
    // The key for sealing, read or made once; absent without a store.
    QCoro::Task<std::optional<QByteArray>> configKey();
    static QCoro::Task<std::optional<QByteArray>> readOrMakeKey(ConfigKeyStore *store);
    struct KeyReader
    {
        ConfigKeyStore *store;
        QCoro::Task<std::optional<QByteArray>> operator()() const { return readOrMakeKey(store); }
    };
    // Writes the configuration held now (sealed), or removes it.
    QCoro::Task<> persistConfig();
    void saveJson(std::optional<Json> &item, const Json &value, const QString &storageKey);
    void clearJson(std::optional<Json> &item, const QString &storageKey);
    void removeKey(const QString &storageKey);
    std::optional<bool> readBool(const QString &fullKey) const;
    std::optional<Json> readJson(const QString &storageKey, bool array) const;

    Preferences &m_prefs;
    ApiClient &m_client;
    ConfigKeyStore *m_keyStore = nullptr;
    std::unique_ptr<ConfigKeyStore> m_ownKeyStore;
    Latch m_loadedLatch;

    ThemeMode m_themeMode = ThemeMode::System;
    bool m_hasThemePreference = false;
    std::optional<LocaleChoice> m_locale;
    QString m_appVersion;
    int m_tapCount = 0;
    bool m_showServiceLogs = false;
    bool m_routeModeGlobal = false;
    std::optional<DeviceMap> m_deviceInfo;
    std::optional<QString> m_encodedConfig;
    std::optional<UtcTime> m_encodedConfigSavedAt;
    bool m_configPersists = false;
    std::optional<QByteArray> m_configKey;
    Async::SingleFlight<std::optional<QByteArray>> m_keyFlight;
    std::optional<Json> m_serverList;
    std::optional<QString> m_selectedZone;
    std::optional<QString> m_membershipExpiredAt;
    std::optional<Json> m_cachedMembership;
    std::optional<Json> m_cachedProducts;
    std::optional<Json> m_cachedBonuses;
    std::optional<Json> m_cachedReferralRules;
    std::optional<Json> m_cachedDownlineData;
    std::optional<Json> m_cachedCommissionStats;
    std::optional<Json> m_cachedCommissionHistory;
    std::optional<Json> m_cachedReferralStats;
    std::optional<Json> m_cachedSupportTickets;
    QHash<QString, QString> m_ticketLastSeen;
    Timer *m_tapTimer = nullptr;
};

// A JSON value as QML sees it (objects as maps, arrays as lists).
QVariant jsonToVariant(const Json &value);
