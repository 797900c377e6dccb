// The settings provider: what survives a restart, the sealed configuration on
// disk and its key, the freshness of the saved configuration, the exact keys
// a sign-out clears, and the small rules of theme, language, taps, tickets,
// legal documents and the membership cache.
#include "apiclient.h"
#include "appsettings.h"
#include "configvault.h"
#include "fakeclock.h"
#include "networkmanager.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "taskrunner.h"
#include "testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_settingsprovider_ns {

using namespace std::chrono_literals;

namespace {

// The configuration text is Base64 over JSON, so the password "SECRET-1" is not readable in it
// until it is decoded once. configOnDiskIsSealed relies on that marker when it searches the stored
// bytes.
QString configText()
{
    const Json doc = {{"outbounds", Json::array({Json{{"type", "shadowsocks"}, {"tag", "jp-tokyo"},
                                                       {"password", "SECRET-1"}}})}};
    return QString::fromLatin1(JsonText::toBytes(doc).toBase64());
}

// Goes through SettingsProvider::key, so a test that writes or checks prefs directly uses the same
// stored name as the provider.
QString k(const char *name)
{
    return SettingsProvider::key(name);
}

} // namespace

// Each test builds a provider over the fixture's preferences and key store. Calling make() a
// second time stands for a restart, because only what reached prefs and keys can come back.
class TestSettingsProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Held by the fixture and not by the provider, so the contents outlive each provider made
    // within one test.
    MemoryPreferences prefs;
    MemoryConfigKeyStore keys;
    std::unique_ptr<ApiClient> client;

    // Loading finishes through queued events, so they are drained before the provider is handed
    // out. The failure uses qFatal because QVERIFY by default expands to a bare return, which does
    // not fit a function that returns a value.
    std::unique_ptr<SettingsProvider> make(Preferences &p, ConfigKeyStore *store)
    {
        auto s = std::make_unique<SettingsProvider>(p, *client, store);
        drainEvents();
        if (!s->isLoaded())
            qFatal("settings did not load");
        return s;
    }
    std::unique_ptr<SettingsProvider> make() { return make(prefs, &keys); }

    // Waits for the asynchronous save, so the caller can check memory and prefs right after it. A
    // failed QVERIFY here marks the test as failed but returns only from this helper, not from the
    // calling test.
    void save(SettingsProvider &s, const QString &text)
    {
        TaskWatch<> w(s.saveEncodedConfig(text));
        drainEvents();
        QVERIFY(w.done());
    }

private slots:
    // Qt Test runs this before each test function and each data row. Assigning new stores drops
    // values left by the previous run, including a key store that was made unreachable.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        prefs = MemoryPreferences();
        keys = MemoryConfigKeyStore();
        client = std::make_unique<ApiClient>(NetworkManager::instance());
    }

    void cleanup()
    {
        client.reset();
        clock.reset();
    }

    // The inner block destroys the first provider before the second is made, so the values checked
    // below come from the stores and not from shared memory.
    void settingsSurviveRestart()
    {
        {
            auto s = make();
            s->setThemeMode(SettingsProvider::ThemeMode::Dark);
            s->setLanguage(QStringLiteral("pt_BR"));
            s->setRouteModeGlobal(true);
            s->setSelectedZone(QStringLiteral("JP"));
            s->saveServerListCache(Json::array({Json{{"id", "jp-tokyo"}}}));
            s->saveProductsCache(Json::array({Json{{"id", "prod-month"}}}));
            s->saveMembershipCache(Json{{"status", "active"}, {"expired_at", "2026-03-01T00:00:00Z"}});
            s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("2026-01-01T10:00:00Z"));
            save(*s, configText());
        }
        // Both providers use the same client, and the first one already turned the mode on.
        // Turning it off here means the later true can only come from the second provider's load.
        client->setRouteModeGlobal(false);
        auto s = make();
        QCOMPARE(s->themeMode(), SettingsProvider::ThemeMode::Dark);
        QVERIFY(s->hasThemePreference());
        QCOMPARE(s->localeTag(), QStringLiteral("pt_BR"));
        QVERIFY(s->isRouteModeGlobal());
        QVERIFY(client->routeModeGlobal()); // the loaded mode reaches the request headers
        QCOMPARE(s->selectedZone(), std::optional<QString>(QStringLiteral("JP")));
        QVERIFY(s->serverList()->at(0)["id"] == "jp-tokyo");
        QCOMPARE(s->cachedProducts()->size(), 1u);
        QCOMPARE(s->membershipExpiredAt(), std::optional<QString>(QStringLiteral("2026-03-01T00:00:00Z")));
        QVERIFY(!s->isCachedMembershipExpired());
        QCOMPARE(s->supportTicketLastSeen().value(QStringLiteral("t-1")), QStringLiteral("2026-01-01T10:00:00Z"));
        QCOMPARE(s->encodedConfig(), std::optional<QString>(configText()));
        // The fake clock is not advanced in this test, so the time of the save still equals the
        // current time.
        QCOMPARE(s->encodedConfigSavedAt(), std::optional<UtcTime>(clock->wallNow()));
    }

    // Sends real requests to the local peer and reads the header it received, so the whole path
    // from setter to wire is covered. The process-wide network objects are reset first so that no
    // earlier state is reused.
    void routeModeReachesRequestHeaders()
    {
        PeerCase peers;
        QVERIFY2(peers.start(), qPrintable(peers.errorString()));
        BackendPeer *peer = peers.peer();
        NetworkManager::instance().resetForTests();
        NetworkManager::instance().setEndpoint(QStringLiteral("https://api.lumvaren.test/v1"));
        PooledHttpClient::resetShared();
        auto s = make();
        // Global comes first and smart second, which also proves that the header changes back when
        // the mode is turned off.
        const QStringList modes = {QStringLiteral("global"), QStringLiteral("smart")};
        for (const QString &mode : modes) {
            s->setRouteModeGlobal(mode == QLatin1String("global"));
            TaskWatch<ApiResponse<Json>> w(client->request<Json>(QStringLiteral("/ping"), {}, QStringLiteral("GET")));
            QVERIFY(settle([&] { return w.done(); }));
            QCOMPARE(peer->requests().last().header(QStringLiteral("X-Route-Mode")), mode);
        }
        // The provider goes first, then the shared pool, the network manager and the app settings
        // are put back, since later tests in this process use the same instances.
        s.reset();
        PooledHttpClient::resetShared();
        NetworkManager::instance().resetForTests();
        AppSettings::setInstance(AppSettings());
    }

    void configOnDiskIsSealed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        const QString text = configText();
        {
            // The block ends the life of the provider and its preferences before the file is
            // opened raw below.
            SettingsPreferences file(path);
            auto s = make(file, &keys);
            save(*s, text);
            QVERIFY(s->configPersists());
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        // The key name must be present, otherwise the negative checks that follow would also pass
        // on an empty file.
        QVERIFY(raw.contains("encoded_config"));
        QVERIFY(!raw.contains(text.toLatin1()));
        QVERIFY(!raw.contains("SECRET"));
        SettingsPreferences file(path);
        const QString stored = file.getString(k("encoded_config")).value_or(QString());
        QVERIFY(!stored.isEmpty());
        // Peels the stored value layer by layer. The plain text kept as it is would show the
        // password after one Base64 decode, and the text wrapped in Base64 again would show it
        // after two, so both depths are searched.
        QVERIFY(!JsonText::parse(stored.toUtf8()));
        const QByteArray decoded = QByteArray::fromBase64(stored.toLatin1());
        QVERIFY(!JsonText::parse(decoded));
        QVERIFY(!decoded.contains("SECRET"));
        QVERIFY(!QByteArray::fromBase64(decoded).contains("SECRET"));

        // The same key opens it after a restart; another key does not.
        QCOMPARE(make(file, &keys)->encodedConfig(), std::optional<QString>(text));
        MemoryConfigKeyStore otherKeys;
        // A value that cannot be opened reads as no configuration, not as a failed load: make()
        // would abort if the provider did not report itself loaded.
        QVERIFY(!make(file, &otherKeys)->encodedConfig());
    }

    void configWithoutStoreStaysInMemory_data()
    {
        QTest::addColumn<bool>("storeGiven");
        QTest::newRow("store unreachable") << true;
        QTest::newRow("no store") << false;
    }

    // Both rows leave the provider without a usable key. The configuration must then work for the
    // current session, while nothing is written that a later start could read.
    void configWithoutStoreStaysInMemory()
    {
        QFETCH(bool, storeGiven);
        keys.setReachable(false);
        // Planted as if an earlier run had saved it. It must not be loaded, and it must be gone
        // from prefs after the save.
        prefs.setString(k("encoded_config"), QStringLiteral("lvseal1:left-over"));
        auto s = make(prefs, storeGiven ? &keys : nullptr);
        QVERIFY(!s->encodedConfig());
        save(*s, configText());
        QCOMPARE(s->encodedConfig(), std::optional<QString>(configText()));
        QVERIFY(!s->configPersists());
        QVERIFY(!prefs.contains(k("encoded_config"))); // never in clear
        QVERIFY(!make(prefs, &keys)->encodedConfig());
    }

    // The saved time belongs to the content, not to the act of saving: it moves only when the text
    // differs from the one already held.
    void savedAtFollowsTheText()
    {
        auto s = make();
        const UtcTime t0 = clock->wallNow();
        save(*s, QStringLiteral("A"));
        QCOMPARE(*s->encodedConfigSavedAt(), t0);
        clock->advance(1h);
        save(*s, QStringLiteral("A"));
        QCOMPARE(*s->encodedConfigSavedAt(), t0); // the same text does not look fresh
        // The stamp has its own key and is stored as milliseconds since the epoch.
        QCOMPARE(prefs.getInt(k("encoded_config_saved_at")), std::optional<qint64>(t0.millisecondsSinceEpoch()));
        save(*s, QStringLiteral("B"));
        QCOMPARE(*s->encodedConfigSavedAt(), clock->wallNow());

        // 24 h is still fresh, a moment later stale; a future stamp is fresh.
        clock->advance(24h);
        QVERIFY(!s->isEncodedConfigStale());
        // The limit is exclusive: an age of exactly 24 h passes, 24 h and 1 ms does not.
        clock->advance(1ms);
        QVERIFY(s->isEncodedConfigStale());
        // The clock stood 24 h and 1 ms after the stamp, so going back 48 h puts it 23 h 59 min
        // 59.999 s before the stamp. A negative age must not count as stale.
        clock->setWall(clock->wallNow() - std::chrono::hours(48));
        QVERIFY(!s->isEncodedConfigStale());
    }

    // A new per-user key belongs in the first list and a device-wide one in the second. The kept
    // keys are checked for presence only, not for their values.
    void clearUserDataRemovesExactlyTheListedKeys()
    {
        const QStringList cleared = {
            k("encoded_config"), k("encoded_config_saved_at"), k("server_list"), k("selected_zone"),
            k("membership_expired_at"), k("cached_membership"), k("cached_products"), k("cached_bonuses"),
            k("legal_documents"), k("legal_documents_hash"), k("legal_documents_synced_at"),
            k("user_bonus_status"), k("cached_referral_rules"), k("cached_support_tickets"),
            k("cached_downline_data"), k("cached_commission_stats"), k("cached_commission_history"),
            k("cached_referral_stats"), k("ticket_last_seen_at"), k("has_purchased_product"),
            k("show_service_logs")};
        // Two names here are easy to mix up: support_ticket_last_seen stays, while
        // ticket_last_seen_at is cleared. The route mode is written under its bare name, without
        // k().
        const QStringList kept = {k("theme_mode"), k("has_theme_preference"), k("app_language"),
                                  QStringLiteral("route_mode_global"), k("support_ticket_last_seen"),
                                  k("auth_token_marker"), k("api_endpoint_encoded")};
        // An empty JSON array is a harmless value for the list caches. The membership cache needs
        // an object and the log switch a true value, so those two are overwritten below.
        for (const QString &key : cleared + kept)
            prefs.setString(key, QStringLiteral("[]"));
        prefs.setString(k("cached_membership"), QStringLiteral("{}"));
        prefs.setString(k("show_service_logs"), QStringLiteral("true"));
        auto s = make();
        save(*s, configText());
        QVERIFY(s->showServiceLogs());
        // Attached after the load and the save, so only the signals of clearUserData are counted.
        QSignalSpy changed(s.get(), &SettingsProvider::changed);
        s->clearUserData();
        for (const QString &key : cleared)
            QVERIFY2(!prefs.contains(key), qPrintable(key));
        for (const QString &key : kept)
            QVERIFY2(prefs.contains(key), qPrintable(key));
        QVERIFY(!s->encodedConfig() && !s->serverList() && !s->cachedMembership() && !s->selectedZone());
        QVERIFY(!s->showServiceLogs());
        QVERIFY(changed.count() >= 4);
    }

    // The stored theme counts only when the preference flag is true. The "lightdark" row shows
    // that the text is not compared as a whole, and that light is decided before dark.
    void themeLoads_data()
    {
        QTest::addColumn<QString>("hasPreference");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<SettingsProvider::ThemeMode>("expected");
        using M = SettingsProvider::ThemeMode;
        QTest::newRow("no preference flag") << "" << "dark" << M::System;
        QTest::newRow("flag false") << "false" << "dark" << M::System;
        QTest::newRow("dark") << "true" << "dark" << M::Dark;
        QTest::newRow("light wins over dark") << "true" << "lightdark" << M::Light;
        QTest::newRow("unknown text") << "true" << "sepia" << M::System;
    }

    void themeLoads()
    {
        QFETCH(QString, hasPreference);
        QFETCH(QString, stored);
        QFETCH(SettingsProvider::ThemeMode, expected);
        if (!hasPreference.isEmpty())
            prefs.setString(k("has_theme_preference"), hasPreference);
        prefs.setString(k("theme_mode"), stored);
        QCOMPARE(make()->themeMode(), expected);
    }

    // Setting the value already held neither writes nor signals. From System, the first toggle
    // gives Dark and the next gives Light.
    void themeAndLanguageWriters()
    {
        auto s = make();
        QSignalSpy changed(s.get(), &SettingsProvider::changed);
        s->setThemeMode(SettingsProvider::ThemeMode::System); // unchanged: nothing
        QCOMPARE(changed.count(), 0);
        QVERIFY(!prefs.contains(k("theme_mode")));
        s->toggleTheme();
        QCOMPARE(s->themeMode(), SettingsProvider::ThemeMode::Dark);
        s->toggleTheme();
        QCOMPARE(s->themeMode(), SettingsProvider::ThemeMode::Light);
        QCOMPARE(prefs.getString(k("theme_mode")), std::optional<QString>(QStringLiteral("light")));

        // The text is stored unchanged, but only its first two parts form the locale:
        // "zh_TW_extra" gives language zh, region TW and the tag zh_TW.
        s->setLanguage(QStringLiteral("zh_TW_extra"));
        QCOMPARE(prefs.getString(k("app_language")), std::optional<QString>(QStringLiteral("zh_TW_extra")));
        QCOMPARE(s->locale()->language, QStringLiteral("zh"));
        QCOMPARE(s->locale()->region, QStringLiteral("TW"));
        QCOMPARE(s->currentLocaleTag(), QStringLiteral("zh_TW"));
        s->setLanguage(QStringLiteral("iw"));
        QCOMPARE(s->currentLocaleTag(), QStringLiteral("he")); // the current code of a deprecated one
        // An absent language removes the key instead of storing a blank, so no locale is reported.
        s->setLanguage(std::optional<QString>());
        QVERIFY(!prefs.contains(k("app_language")));
        QVERIFY(!s->locale());
    }

    // Five taps reveal the logs if each follows the previous one within 2 s. The first four fall
    // at 0, 1, 2 and 3 s and the next at 6 s, a gap of 3 s, so the count starts again at 1.
    void serviceLogTaps()
    {
        auto s = make();
        for (int i = 0; i < 4; ++i) {
            s->registerServiceLogTap();
            clock->advance(1s);
        }
        clock->advance(2s); // more than 2 s since the fourth tap
        s->registerServiceLogTap();
        QVERIFY(!s->showServiceLogs());
        QCOMPARE(s->serviceLogTapCount(), 1);
        // Four more taps 1.9 s apart bring the count from 1 to 5. They span 7.6 s in total, which
        // shows that the limit applies to the gap between neighbours and not to the whole series.
        for (int i = 0; i < 4; ++i) {
            clock->advance(1900ms);
            s->registerServiceLogTap();
        }
        QVERIFY(s->showServiceLogs());
        // Written as the integer 1, although clearUserDataRemovesExactlyTheListedKeys loads the
        // text "true" for the same key. The reader has to accept both forms.
        QCOMPARE(prefs.getInt(k("show_service_logs")), std::optional<qint64>(1));
        QVERIFY(make()->showServiceLogs());
    }

    // Stamps are compared as times, not as text. The first has no zone and the second ends in Z,
    // yet they count as equal, so a stamp without a zone is read as UTC.
    void ticketSeenOnlyMovesForward()
    {
        auto s = make();
        QSignalSpy changed(s.get(), &SettingsProvider::changed);
        s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("2026-01-01T10:00:00"));
        s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("2026-01-01T10:00:00Z")); // equal
        s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("2026-01-01T09:00:00Z")); // earlier
        s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("not a time"));
        s->markTicketSeen(QString(), QStringLiteral("2026-01-02T00:00:00Z"));
        // Of the five calls only the first changed anything. The equal, earlier, unreadable and
        // id-less ones are ignored without a signal.
        QCOMPARE(changed.count(), 1);
        s->markTicketSeen(QStringLiteral("t-1"), QStringLiteral("2026-01-01T10:00:01Z"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(s->supportTicketLastSeen().value(QStringLiteral("t-1")), QStringLiteral("2026-01-01T10:00:01Z"));
    }

    // Saving is all or nothing: an empty list, a document with a whitespace-only text or an
    // element that is not an object rejects the whole list and writes nothing. The hash is trimmed
    // before it is stored.
    void legalDocuments()
    {
        auto s = make();
        const Json good = {{"hash", " legal-7 "}, {"user_agreement", "Terms"}, {"privacy_policy", "Policy"}};
        const Json blank = {{"hash", "x"}, {"user_agreement", "Terms"}, {"privacy_policy", "  "}};
        QVERIFY(!s->saveLegalDocuments(Json::array()));
        QVERIFY(!s->saveLegalDocuments(Json::array({good, blank})));
        QVERIFY(!s->saveLegalDocuments(Json::array({good, 3})));
        QVERIFY(!prefs.contains(k("legal_documents")));
        QVERIFY(s->saveLegalDocuments(Json::array({good})));
        QCOMPARE(prefs.getString(k("legal_documents_hash")), std::optional<QString>(QStringLiteral("legal-7")));
        QCOMPARE(prefs.getInt(k("legal_documents_synced_at")),
                 std::optional<qint64>(clock->wallNow().millisecondsSinceEpoch()));
        QVERIFY(s->loadCachedLegalDocuments()->at(0)["user_agreement"] == "Terms");
        // Written behind the provider's back. The next call already sees it, so the documents are
        // read from prefs each time and not from a copy in memory.
        prefs.setString(k("legal_documents"), QStringLiteral("{not json"));
        QVERIFY(!s->loadCachedLegalDocuments());
        // A damaged element costs only itself.
        prefs.setString(k("legal_documents"), QStringLiteral("[1,{\"hash\":\"h\"}]"));
        // Loading is more lenient than saving: the number is dropped, while an object with only a
        // hash is still returned.
        QCOMPARE(JsonText::toQString(s->loadCachedLegalDocuments().value_or(Json())), QStringLiteral("[{\"hash\":\"h\"}]"));
        prefs.setString(k("legal_documents"), QStringLiteral("{\"hash\":\"h\"}"));
        QVERIFY(!s->loadCachedLegalDocuments());
    }

    // The expiry is kept under its own key beside the membership map, which is why it can outlast
    // a newer map that has none.
    void membershipCache()
    {
        auto s = make();
        s->saveMembershipCache(Json{{"status", "active"}, {"expired_at", "2026-02-01T00:00:00Z"}});
        s->saveMembershipCache(Json{{"status", "trial"}}); // no expiry: the previous one stays
        QVERIFY(s->cachedMembership()->at("status") == "trial");
        QCOMPARE(s->membershipExpiredAt(), std::optional<QString>(QStringLiteral("2026-02-01T00:00:00Z")));
        QCOMPARE(prefs.getString(k("membership_expired_at")), std::optional<QString>(QStringLiteral("2026-02-01T00:00:00Z")));
        QVERIFY(!s->isCachedMembershipExpired());
        // One second past the stored expiry of midnight on 1 February.
        clock->setWall(UtcTime::fromUtcFields(2026, 2, 1, 0, 0, 1));
        QVERIFY(s->isCachedMembershipExpired());
        s->clearMembershipCache();
        QVERIFY(!prefs.contains(k("cached_membership")) && !prefs.contains(k("membership_expired_at")));
        // With no stored expiry the membership counts as expired, so a cleared cache never grants
        // access by default.
        QVERIFY(s->isCachedMembershipExpired());
    }

    // Wrong shape and broken JSON both load as absent without stopping the rest of the load. In
    // the last-seen map a number is not discarded but turned into text, so 12 becomes "12".
    void malformedCachesLoadAbsent()
    {
        prefs.setString(k("server_list"), QStringLiteral("{\"not\":\"a list\"}"));
        prefs.setString(k("cached_membership"), QStringLiteral("[oops"));
        prefs.setString(k("support_ticket_last_seen"), QStringLiteral("{\"7\": 12}"));
        auto s = make();
        QVERIFY(!s->serverList());
        QVERIFY(!s->cachedMembership());
        QCOMPARE(s->supportTicketLastSeen().value(QStringLiteral("7")), QStringLiteral("12"));
    }
};

} // namespace tst_settingsprovider_ns

LUMVAREN_TEST_MAIN(tst_settingsprovider_ns::TestSettingsProvider)
#include "tst_settingsprovider.moc"
