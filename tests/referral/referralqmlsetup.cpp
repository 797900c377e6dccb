// Test helpers for the referral page in Qt Quick: a real ApiProvider over the
// local backend, on a fake clock that only the tests move (held while real
// requests are on their way), the backend's request counts, its faults and
// its referral network, and the router's moves recorded instead of made.
// Sharing goes to recording fakes: a share sheet whose outcome the test
// picks, an opener that opens nothing, a gallery folder in a temporary
// place, and a count of the shop's share marks. Screenshots go to the
// folder in LUMVAREN_SHOT_DIR (the build folder by default).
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
#include "foldergallery.h"
#include "qrcodeitem.h"
#include "referralenvironment.h"
#include "referralposteritem.h"
#include "shareservice.h"
#include "pagetestsetup.h"
#include "shotsupport.h"
#include "socialshare.h"
#include "urlopener.h"
#include "settingsprovider.h"
#include "taskrunner.h"

#include <QCoro/QCoroSignal>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrlQuery>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// Opened by the test to let held shares answer.
class ShareGate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// The share sheet: records what it is given and answers as told, at once
// or, while held, only when the test opens the gate (as a user would, long
// after the sheet that asked has closed).
class RecordingShare final : public ShareService
{
public:
    ShareOutcome outcome = ShareOutcome::shared;
    bool hold = false;
    ShareGate gate;
    QList<ShareItem> items;
    QCoro::Task<ShareOutcome> share(ShareItem item) override
    {
        items << item;
        if (hold)
            co_await qCoro(&gate, &ShareGate::opened);
        co_return outcome;
    }
};

// Never opens anything: records the addresses it was asked about.
class RecordingOpener final : public UrlOpener
{
public:
    bool allow = true;
    QList<QUrl> opened;
    bool canOpen(const QUrl &url) const override { return allow && isOpenable(url); }
    bool open(const QUrl &url) override
    {
        opened << url;
        return allow;
    }
};

const DriveOptions kReferralDrive{.realQuiet = 2ms, .holdClock = [] { return PooledHttpClient::inFlightEverywhere() > 0; }};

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
        retired.emplace_back(std::move(prefs)); // the settings above still write to it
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
        shares = std::make_shared<RecordingShare>();
        opener = std::make_shared<RecordingOpener>();
        galleryRoot = dir.filePath(QStringLiteral("pictures-%1").arg(m_runs));
        env.share = shares;
        env.opener = opener;
        env.gallery = std::make_shared<FolderGallery>(galleryRoot);
        env.markShared = [this] { ++shareMarks; };
        shareMarks = 0;
        ReferralEnvironment::setApp(env);
        return true;
    }

    // ---- sharing ----
    std::shared_ptr<RecordingShare> shares;
    std::shared_ptr<RecordingOpener> opener;
    QString galleryRoot;
    int shareMarks = 0;

    // "shared", "dismissed", "failed" or "unknown".
    Q_INVOKABLE void setShareOutcome(const QString &outcome)
    {
        shares->outcome = outcome == u"dismissed" ? ShareOutcome::dismissed
                          : outcome == u"failed"  ? ShareOutcome::failed
                          : outcome == u"unknown" ? ShareOutcome::unknown
                                                  : ShareOutcome::shared;
    }
    // Follows an object until it is deleted.
    Q_INVOKABLE void watch(QObject *object) { watched = object; }
    Q_INVOKABLE bool watchedGone() const { return watched.isNull(); }
    QPointer<QObject> watched;
    Q_INVOKABLE void holdShares() { shares->hold = true; }
    Q_INVOKABLE void answerShares() { emit shares->gate.opened(); }
    Q_INVOKABLE int shareCount() const { return int(shares->items.size()); }
    // The last share: text, fileName, mimeType, hasFile.
    Q_INVOKABLE QVariantMap lastShare() const
    {
        if (shares->items.isEmpty())
            return {};
        const ShareItem &item = shares->items.constLast();
        return {{QStringLiteral("text"), item.text},
                {QStringLiteral("fileName"), item.fileName},
                {QStringLiteral("mimeType"), item.mimeType},
                {QStringLiteral("hasFile"), item.hasFile()},
                {QStringLiteral("originValid"), !item.origin.isEmpty()}};
    }
    Q_INVOKABLE void setOpenerAllows(bool allow) { opener->allow = allow; }
    Q_INVOKABLE QStringList openedUrls() const
    {
        QStringList out;
        for (const QUrl &u : opener->opened)
            out << u.toString(QUrl::FullyEncoded);
        return out;
    }
    // A query value of an address, decoded.
    Q_INVOKABLE QString queryValue(const QString &address, const QString &key) const
    {
        return QUrlQuery(QUrl(address)).queryItemValue(key, QUrl::FullyDecoded);
    }
    Q_INVOKABLE int shareMarkCount() const { return shareMarks; }
    // The gallery's album holds these files, oldest name first.
    Q_INVOKABLE QStringList savedFiles() const
    {
        return QDir(QDir(galleryRoot).filePath(QStringLiteral("Lumvaren"))).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }
    // A gallery whose Pictures folder cannot be made (a file stands there).
    Q_INVOKABLE void useBlockedGallery()
    {
        const QString blocked = dir.filePath(QStringLiteral("blocked-%1").arg(m_runs));
        QFile file(blocked);
        file.open(QIODevice::WriteOnly);
        file.close();
        ReferralEnvironment env = ReferralEnvironment::app();
        env.gallery = std::make_shared<FolderGallery>(blocked);
        ReferralEnvironment::setApp(env);
    }
    // The signed-in account's refer bonus: a number of days, a text, or
    // undefined for no refer bonus at all; then the provider reloads them.
    Q_INVOKABLE bool setReferBonus(const QVariant &days)
    {
        BackendData::Account *me = data->findAccount(
            data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id);
        Json bonuses = Json::array();
        for (const Json &b : me->bonuses) {
            if (b.value("name", std::string()) != "refer_bonus")
                bonuses.push_back(b);
        }
        if (days.isValid()) {
            Json refer = Json::object();
            refer["name"] = "refer_bonus";
            if (days.typeId() == QMetaType::QString)
                refer["days"] = days.toString().toStdString();
            else
                refer["days"] = days.toDouble();
            bonuses.push_back(refer);
        }
        me->bonuses = bonuses;
        TaskWatch<> load(provider->shop()->loadBonuses());
        return bool(runToCompletion(peers.clock(), load, kReferralDrive));
    }
    // The share bonus is on offer to the signed-in account.
    Q_INVOKABLE void offerShareBonus()
    {
        BackendData::Account *me = data->findAccount(
            data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id);
        Json share = Json::object();
        share["name"] = "share_bonus";
        share["days"] = 1;
        share["available"] = true;
        share["claimed"] = false;
        me->bonuses.push_back(share);
    }
    Q_INVOKABLE void withoutShortDomains()
    {
        Json rule = data->ruleData();
        rule["rule"]["referral_short_domains"] = Json::array();
        data->setRuleData(rule);
    }
    // The signed-in account has no code at all.
    Q_INVOKABLE void withoutCode()
    {
        data->findAccount(data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id)->referralCode.clear();
    }
    Q_INVOKABLE QString myCode() const
    {
        return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->referralCode;
    }
    // The bodies of the claims the backend received.
    Q_INVOKABLE QStringList bonusClaims() const
    {
        QStringList out;
        for (const PeerRequest &r : peers.peer()->requests()) {
            if (r.routeKey() == u"POST /bonus")
                out << QString::fromUtf8(r.body);
        }
        return out;
    }

    // The poster's last shared image against what it must be: its name and
    // type, its size (ceil of three times the poster's), white corners, and
    // every module of its QR code (away from the eyes and the logo) sampled
    // at its centre against the encoder's level H matrix of `link`.
    Q_INVOKABLE QVariantMap checkSharedPoster(QQuickItem *item, const QString &link) const
    {
        QVariantMap out;
        auto *posterItem = qobject_cast<ReferralPosterItem *>(item);
        if (!posterItem || shares->items.isEmpty())
            return out;
        const ShareItem &shared = shares->items.constLast();
        const QImage png = QImage::fromData(shared.fileBytes, "PNG");
        out[QStringLiteral("isPng")] = shared.fileBytes.startsWith("\x89PNG") && !png.isNull();
        out[QStringLiteral("width")] = png.width();
        out[QStringLiteral("height")] = png.height();
        out[QStringLiteral("expectedWidth")] = int(std::ceil(posterItem->width() * 3));
        out[QStringLiteral("expectedHeight")] = int(std::ceil(posterItem->height() * 3));
        const auto white = [&png](int x, int y) { return qGray(png.pixel(x, y)) > 240; };
        out[QStringLiteral("whiteCorners")] = !png.isNull() && white(0, 0) && white(png.width() - 1, 0)
                                              && white(0, png.height() - 1) && white(png.width() - 1, png.height() - 1);
        const ReferralPoster poster = posterItem->poster();
        const QrCodeItem::Matrix expected = QrCodeItem::encode(link, QrCodeItem::LevelH);
        const QRectF qr = poster.qrRect();
        const QRectF logo = poster.logoRect();
        int compared = 0, wrong = 0;
        if (!png.isNull() && expected.size > 0) {
            const qreal unit = qr.width() / expected.size;
            const auto inEye = [n = expected.size](int x, int y) {
                return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
            };
            for (int y = 0; y < expected.size; ++y) {
                for (int x = 0; x < expected.size; ++x) {
                    const QPointF centre(qr.x() + (x + 0.5) * unit, qr.y() + (y + 0.5) * unit);
                    if (inEye(x, y) || logo.adjusted(-unit, -unit, unit, unit).contains(centre))
                        continue;
                    const bool dark = qGray(png.pixel(int(centre.x() * 3), int(centre.y() * 3))) < 160;
                    ++compared;
                    if (dark != expected.dark(x, y))
                        ++wrong;
                }
            }
        }
        out[QStringLiteral("modulesCompared")] = compared;
        out[QStringLiteral("modulesWrong")] = wrong;
        out[QStringLiteral("moduleCount")] = expected.size;
        return out;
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
    // The last shared file as it was shared, beside the screenshots.
    Q_INVOKABLE bool savePng(const QString &name) const
    {
        if (shares->items.isEmpty() || !shares->items.constLast().hasFile())
            return false;
        QDir().mkpath(screenshotDir());
        QFile file(QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
        return file.open(QIODevice::WriteOnly) && file.write(shares->items.constLast().fileBytes) > 0;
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
};

} // namespace

void lumvarenQmlTestSetup(QQmlEngine *engine)
{
    Q_UNUSED(engine)
    if (!preparePageTests())
        return;
    static TestReferral instance;
    qmlRegisterSingletonInstance("Lumvaren.Test", 1, 0, "TestReferral", &instance);
}

#include "referralqmlsetup.moc"
