// Test helpers for the referral page in Qt Quick: a real ApiProvider over the
// local backend, on a fake clock that only the tests move (held while real
// requests are on their way), the backend's request counts, its faults and
// its referral network, and the router's moves recorded instead of made.
// Screenshots go to the folder in LUMVAREN_SHOT_DIR (the build folder by
// default).
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "apptheme.h"
#include "backenddata.h"
#include "backendpeer.h"
#include "configvault.h"
#include "credentialstore.h"
#include "networkmanager.h"
#include "peercase.h"
#include "peerfault.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "referraldata.h"
#include "referralenvironment.h"
#include "settingsprovider.h"
#include "taskrunner.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml>

using namespace std::chrono_literals;

namespace {

const DriveOptions kReferralDrive{.realQuiet = 300ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

class TestReferral : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
public:
    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    MemoryCredentialStore creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    QStringList moves;
    BackendData *data = nullptr;
    std::vector<std::shared_ptr<void>> retired;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }
    QString screenshotDir() const
    {
        const QString d = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return d.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : d;
    }

    // A fresh backend, settings and provider; the referral environment points at them.
    Q_INVOKABLE bool start()
    {
        // The last run's objects are kept, not destroyed: an answer of theirs
        // may still be on its way and must find them.
        retired.emplace_back(std::move(provider));
        retired.emplace_back(std::move(settings));
        retired.emplace_back(std::move(service));
        retired.emplace_back(std::move(client));
        moves.clear();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")},
                              {QString::fromLatin1(AppSettings::Website), QStringLiteral("https://www.lumvaren.test")}}))
                return false;
        }
        data = peers.freshData();
        peers.peer()->clearFaults();
        CredentialStore::setInstance(&creds);
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, kReferralDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kReferralDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kReferralDrive))
            return false;
        ReferralEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        env.pop = [this](const QVariant &) {
            record(QStringLiteral("pop"));
            return true;
        };
        env.canPop = [] { return true; };
        ReferralEnvironment::setApp(env);
        return true;
    }
    // No provider at all.
    Q_INVOKABLE void startWithoutApi() { ReferralEnvironment::setApp({}); }

    Q_INVOKABLE bool signIn()
    {
        if (!provider)
            return false;
        auto out = runToCompletion(peers.clock(), provider->login(QString::fromLatin1(BackendData::kEmail),
                                                                  QString::fromLatin1(BackendData::kPassword)),
                                   kReferralDrive);
        return out && *out;
    }

    // `perLevel` members invited level by level under the signed-in account
    // (the first member of each level invites the next level), each of them
    // buying for `cents` times its position so their commissions differ.
    Q_INVOKABLE void growNetwork(const QVariantList &perLevel, int cents)
    {
        const BackendData::Account *me = data->accountByEmail(QString::fromLatin1(BackendData::kEmail));
        QString parentCode = me->referralCode;
        int n = 0;
        for (const QVariant &count : perLevel) {
            QString nextParent;
            for (int i = 0; i < count.toInt(); ++i) {
                const QString id = data->addAccount(QStringLiteral("m%1@mail.lumvaren.test").arg(++n), std::nullopt,
                                                    QStringLiteral("SECRET-member"));
                BackendData::Account *member = data->findAccount(id);
                member->referrer = parentCode;
                if (nextParent.isEmpty())
                    nextParent = member->referralCode;
                data->referral()->recordPurchase(id, qint64(cents) * n);
            }
            parentCode = nextParent;
        }
    }

    // The account's loading flag, as a code load in progress sets it.
    Q_INVOKABLE void setAccountLoading(bool on)
    {
        provider->account()->setLoading(on);
        provider->account()->notify();
    }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    // The answer of `key` ("GET /affiliate") fails with this HTTP status and
    // the same envelope code, without data, `times` times (-1: always).
    Q_INVOKABLE void failRoute(const QString &key, int status, int times)
    {
        PeerFault fault = PeerFault::ofStatus(status);
        fault.code = status;
        fault.message = QStringLiteral("Service busy");
        fault.data = Json(nullptr);
        fault.times = times;
        peers.peer()->setFault(key, fault);
    }
    // The answer of `key` comes `ms` late on the fake clock.
    Q_INVOKABLE void delayRoute(const QString &key, int ms)
    {
        PeerFault fault;
        fault.delayMs = ms;
        peers.peer()->setFault(key, fault);
    }
    Q_INVOKABLE void clearFaults() { peers.peer()->clearFaults(); }
    // No request of the client is on its way.
    Q_INVOKABLE bool idle() const { return PooledHttpClient::inFlightEverywhere() == 0; }
    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
    Q_INVOKABLE void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    Q_INVOKABLE void setLanguage(const QString &code) { AppLocalizations::instance()->useLanguage(code); }
    Q_INVOKABLE void setDark(bool dark) { AppTheme::instance()->setDark(dark); }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        if (!item || !item->window())
            return false;
        QDir().mkpath(screenshotDir());
        const QImage image = item->window()->grabWindow();
        return !image.isNull() && image.save(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    }

signals:
    void navigated();

private:
    void record(const QString &move)
    {
        moves << move;
        emit navigated();
    }
    int m_runs = 0;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    AppIcons::loadFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    static TestReferral instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestReferral", &instance);
}

#include "referralqmlsetup.moc"
