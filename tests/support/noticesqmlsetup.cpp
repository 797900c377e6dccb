// Test helpers for the notice pages in Qt Quick: a real ApiProvider over the
// local backend, on a fake clock that only the tests move, the notice centre
// bound to it, and the router's moves recorded instead of made. Screenshots
// go to the folder in LUMVAREN_SHOT_DIR (the build folder by default).
#include "apiclient.h"
#include "apiprovider.h"
#include "apiservice.h"
#include "appicons.h"
#include "applocalizations.h"
#include "appsettings.h"
#include "apptheme.h"
#include "backenddata.h"
#include "configvault.h"
#include "credentialstore.h"
#include "korrinmessenger.h"
#include "networkmanager.h"
#include "noticecentre.h"
#include "noticetime.h"
#include "peercase.h"
#include "pooledhttpclient.h"
#include "preferences.h"
#include "settingsprovider.h"
#include "settle.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "supportdata.h"
#include "supportenvironment.h"
#include "taskrunner.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>

using namespace std::chrono_literals;

namespace {

const DriveOptions kDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

class TestNotices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastNavigation READ lastNavigation NOTIFY navigated)
    /// The last in-app message shown since start() (it may have hidden since).
    Q_PROPERTY(QString lastMessage MEMBER m_lastMessage NOTIFY navigated)
public:
    TestNotices()
    {
        connect(KorrinMessenger::instance(), &KorrinMessenger::currentChanged, this, [this] {
            if (KorrinMessenger::instance()->isVisible()) {
                m_lastMessage = KorrinMessenger::instance()->message();
                emit navigated();
            }
        });
    }

    PeerCase peers;
    QTemporaryDir dir;
    std::unique_ptr<SettingsPreferences> prefs;
    std::unique_ptr<MemoryCredentialStore> creds;
    CredentialConfigKeyStore keyStore;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiService> service;
    std::unique_ptr<SettingsProvider> settings;
    std::unique_ptr<ApiProvider> provider;
    std::vector<std::shared_ptr<void>> retiredState;
    QStringList moves;
    BackendData *data = nullptr;

    QString lastNavigation() const { return moves.isEmpty() ? QString() : moves.constLast(); }
    QString screenshotDir() const
    {
        const QString d = qEnvironmentVariable("LUMVAREN_SHOT_DIR");
        return d.isEmpty() ? QStringLiteral(LUMVAREN_SCREENSHOT_DIR) : d;
    }

    // A fresh backend, a fresh provider that found its endpoint, and the
    // notice centre back at its start values over it.
    Q_INVOKABLE bool start()
    {
        // What the last test left on its way ends before its client goes.
        if (provider) {
            drainEvents();
            settleLoads();
        }
        NoticeCentre::instance()->reset();
        m_lastMessage.clear();
        // The last run's objects are kept, not destroyed: a page destroyed
        // later, or an answer still on its way, may reach them.
        retiredState.emplace_back(std::move(provider));
        retiredState.emplace_back(std::move(settings));
        retiredState.emplace_back(std::move(service));
        retiredState.emplace_back(std::move(client));
        retiredState.emplace_back(std::move(prefs)); // the settings above still write to it
        moves.clear();
        if (!peers.peer()) {
            if (!peers.start({{QString::fromLatin1(AppSettings::EndpointOverride), QStringLiteral("https://api.lumvaren.test/v1")}}))
                return false;
        }
        peers.peer()->clearFaults();
        data = peers.freshData();
        // Every test starts signed out.
        creds = std::make_unique<MemoryCredentialStore>();
        CredentialStore::setInstance(creds.get());
        NetworkManager::instance().resetForTests();
        PooledHttpClient::resetShared();
        prefs = std::make_unique<SettingsPreferences>(dir.filePath(QStringLiteral("prefs-%1.ini").arg(++m_runs)));
        Preferences::setInstance(prefs.get());
        client = std::make_unique<ApiClient>(NetworkManager::instance());
        service = std::make_unique<ApiService>(*client);
        FakeClock &clock = peers.clock();
        TaskWatch<> init(service->initStorage());
        if (!runToCompletion(clock, init, kDrive))
            return false;
        settings = std::make_unique<SettingsProvider>(*prefs, *client, &keyStore);
        TaskWatch<> loaded(settings->waitLoaded());
        if (!runToCompletion(clock, loaded, kDrive))
            return false;
        provider = std::make_unique<ApiProvider>(*service);
        provider->attachSettings(settings.get());
        TaskWatch<> startup(service->ensureStartup());
        if (!runToCompletion(clock, startup, kDrive))
            return false;
        SupportEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.go = [this](const QString &p) { record(QStringLiteral("go ") + p); };
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        env.pop = [this](const QVariant &) {
            record(QStringLiteral("pop"));
            return true;
        };
        env.canPop = [] { return true; };
        SupportEnvironment::setApp(env);
        NoticeCentre::instance()->setProvider(provider.get());
        NoticeTime::setUse24HourForTests(true);
        return true;
    }
    // The pages without a provider.
    Q_INVOKABLE void startWithoutApi()
    {
        NoticeCentre::instance()->reset();
        moves.clear();
        SupportEnvironment env;
        env.push = [this](const QString &p) { record(QStringLiteral("push ") + p); };
        SupportEnvironment::setApp(env);
    }
    Q_INVOKABLE bool signIn()
    {
        auto out = runToCompletion(peers.clock(), provider->login(QString::fromLatin1(BackendData::kEmail),
                                                                  QString::fromLatin1(BackendData::kPassword)), kDrive);
        const bool ok = out && *out;
        settleLoads();
        peers.peer()->clearRecord();
        return ok;
    }
    // The backend makes the account an administrator (before signing in).
    Q_INVOKABLE void makeAdmin()
    {
        data->setRole(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id, QStringLiteral("admin"));
    }
    // The stored user map claims the role; the backend knows better.
    Q_INVOKABLE void claimAdmin()
    {
        service->setUserMember("role", "admin");
        provider->support()->notify();
    }
    // A notice on the server; an empty `createdAt` leaves the time out.
    Q_INVOKABLE void addNotice(const QString &id, const QString &title, const QString &content, const QString &createdAt)
    {
        Json n{{"id", id.toStdString()}, {"title", title.toStdString()}, {"content", content.toStdString()},
               {"status", "published"}};
        if (!createdAt.isEmpty())
            n["created_at"] = createdAt.toStdString();
        data->support()->addNotice(n);
    }
    // The client forgets its notices and learns the server's unread count.
    Q_INVOKABLE void forgetNoticesKeepCount()
    {
        provider->support()->reset();
        runToCompletion(peers.clock(), provider->support()->refreshUnreadCount(), kDrive);
        provider->support()->notify();
        peers.peer()->clearRecord();
    }
    Q_INVOKABLE bool loadNotices()
    {
        auto out = runToCompletion(peers.clock(), provider->support()->loadNotices(), kDrive);
        return out && *out;
    }
    // Forgets which notices a popup showed, and any popup still open.
    Q_INVOKABLE void forgetSeen()
    {
        prefs->remove(NoticeCentre::storageKey(provider.get()));
        NoticeCentre::instance()->popupClosed();
    }
    Q_INVOKABLE void emptyServer() { data->support()->clearNotices(); }
    Q_INVOKABLE void markRead(const QString &id)
    {
        runToCompletion(peers.clock(), provider->support()->markNoticeRead(id), kDrive);
    }
    Q_INVOKABLE void checkPopup() { NoticeCentre::instance()->showUnseenNoticePopup(); }
    Q_INVOKABLE int seenCount() const
    {
        const std::optional<QString> text = prefs->getString(NoticeCentre::storageKey(provider.get()));
        return text ? int(QJsonDocument::fromJson(text->toUtf8()).array().size()) : 0;
    }
    // The route answers with a failed envelope, `times` times (-1: always).
    Q_INVOKABLE void failRoute(const QString &key, int times)
    {
        PeerFault f;
        f.code = 500;
        f.message = QStringLiteral("Service down");
        f.times = times;
        peers.peer()->setFault(key, f);
    }
    Q_INVOKABLE void clearFaults() { peers.peer()->clearFaults(); }
    Q_INVOKABLE int count(const QString &key) const { return peers.peer() ? peers.peer()->count(key) : 0; }
    Q_INVOKABLE int requestsUnder(const QString &prefix) const
    {
        int n = 0;
        for (const PeerRequest &r : peers.peer()->requests())
            n += r.path.startsWith(QStringLiteral("/v1") + prefix) ? 1 : 0;
        return n;
    }
    Q_INVOKABLE QString lastBody(const QString &key) const
    {
        QString body;
        for (const PeerRequest &r : peers.peer()->requests()) {
            if (r.method + QLatin1Char(' ') + r.path.mid(3) == key)
                body = QString::fromUtf8(r.body);
        }
        return body;
    }
    Q_INVOKABLE int noticesOnServer() const { return data->support()->noticeCount(); }
    Q_INVOKABLE void advance(int ms) { peers.clock().advance(std::chrono::milliseconds(ms)); }
    // Lets every running request end on the fake clock.
    Q_INVOKABLE void settleLoads()
    {
        driveFakeClock(peers.clock(), [this] {
            return PooledHttpClient::inFlightEverywhere() == 0 && (!provider || !provider->support()->isLoadingNotices());
        }, kDrive);
    }
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name)
    {
        return Shots::save(item, screenshotDir(), name);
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
    QString m_lastMessage;
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    static TestNotices instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestNotices", &instance);
}

#include "noticesqmlsetup.moc"
