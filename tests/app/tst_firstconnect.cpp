// The whole app in this process, as ./scripts/run starts it against the two
// local peers: a first start lands, gets a guest account from the backend,
// shows the dashboard, connects through the core from the orb (by keyboard)
// and then disconnects (by mouse).
#include "apiprovider.h"
#include "applocalizations.h"
#include "approot.h"
#include "approuter.h"
#include "appstart.h"
#include "itemsearch.h"
#include "json.h"
#include "korrinmessenger.h"
#include "korrinprovider.h"
#include "noticepopupdismissal.h"
#include "peerprocesses.h"
#include "settingsprovider.h"
#include "testmain.h"

#include <QMetaProperty>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace tst_firstconnect_ns {

class TestFirstConnect : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<PeerProcesses> peers;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QPointer<QQuickItem> orb;
    QStringList labels; // every label the orb showed, in order

    QQuickWindow *window() const
    {
        return engine && !engine->rootObjects().isEmpty() ? qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())
                                                          : nullptr;
    }

    QQuickItem *find(const char *name) const
    {
        QQuickWindow *w = window();
        return w ? visibleItemNamed(w->contentItem(), QString::fromLatin1(name)) : nullptr;
    }

    // The orb is pressed from the keyboard, as a keyboard-only user does:
    // Tab to its press layer, then the space bar.
    void pressOrb()
    {
        QQuickItem *button = find("connection-orb-button");
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 20000);
        // Tab goes through the rail, the header's buttons and the route-mode
        // button to the orb.
        for (int presses = 0; !button->hasActiveFocus() && presses < 20; ++presses)
            QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY(button->hasActiveFocus());
        QTest::keyClick(window(), Qt::Key_Space);
    }

    // The orb is clicked with the mouse at the centre of its press layer,
    // once the page has settled: while the root navigator runs a page
    // transition it keeps every press from the page, as it does for a user.
    void clickOrb()
    {
        QQuickItem *button = find("connection-orb-button");
        QVERIFY(button);
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 20000);
        QQuickItem *navigator = find("root-navigator");
        QVERIFY(navigator);
        QTRY_VERIFY(!navigator->property("busy").toBool());
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        QVERIFY(button->property("pressed").toBool());
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
    }

    // The connected app at a phone's, a tablet's and a desktop's width, and
    // mirrored under Arabic, for the eye: build/tests/app/firstconnect-*.png.
    void shoot(const QString &what)
    {
        const QSize before = window()->size();
        const auto take = [&](int width, const QString &name) {
            window()->resize(width, 860);
            QTRY_COMPARE(window()->width(), width);
            QTest::qWait(400); // let the layout's own animations end
            const QImage shot = window()->grabWindow();
            QVERIFY(!shot.isNull());
            shot.save(QStringLiteral("firstconnect-%1-%2.png").arg(what, name));
        };
        for (int width : {390, 960, 1440})
            take(width, QString::number(width));
        AppLocalizations::instance()->useLanguage(QStringLiteral("ar"));
        take(960, QStringLiteral("960-ar"));
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        window()->resize(before);
    }

    // Follows the label of the orb on screen now.
    void watchOrb()
    {
        if (orb)
            disconnect(orb, nullptr, this, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT((orb = find("connection-orb")) != nullptr, 20000);
        const QMetaProperty label = orb->metaObject()->property(orb->metaObject()->indexOfProperty("label"));
        QVERIFY(label.hasNotifySignal());
        connect(orb, label.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("recordLabel()")));
        recordLabel();
    }

    int registrations() const
    {
        const QList<Json> requests = peers->recordedRequests();
        return int(std::count_if(requests.cbegin(), requests.cend(), [](const Json &r) {
            return r.value("path", std::string()) == "/v1/auth/register";
        }));
    }

public slots:
    void recordLabel()
    {
        const QString label = orb ? orb->property("label").toString() : QString();
        if (labels.isEmpty() || labels.constLast() != label)
            labels << label;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        peers = std::make_unique<PeerProcesses>(dir.path());
        QString why;
        QVERIFY2(peers->start({}, &why), qPrintable(why));
        // The app reads these when it starts, as from ./scripts/run.
        qputenv("LUMVAREN_SETTINGS", peers->settingsFile().toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanupTestCase()
    {
        AppStart::finish();
        engine.reset();
        peers.reset();
    }

    void firstStartLandsAndConnectsFromTheDashboard()
    {
        AppStart::setUpApplication();
        engine = std::make_unique<QQmlApplicationEngine>();
        AppStart::preloadWindow(*engine);
        QVERIFY(AppStart::prepare());
        QVERIFY(AppStart::loadWindow(*engine));
        closeNoticePopupsAsTheyOpen(window());
        QVERIFY(window());

        // The landing screen ends on the dashboard with a guest account.
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        ApiProvider *account = AppRoot::instance()->apiProvider();
        QVERIFY(account);
        QTRY_VERIFY_WITH_TIMEOUT(account->account()->isGuest(), 20000);
        QCOMPARE(registrations(), 1);

        watchOrb();
        QCOMPARE(labels.constLast(), QStringLiteral("Disconnected"));

        KorrinProvider *tunnel = AppRoot::instance()->korrinProvider();
        QVERIFY(tunnel);
        pressOrb();
        QTRY_COMPARE_WITH_TIMEOUT(tunnel->status(), QStringLiteral("STARTED"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(labels.constLast(), QStringLiteral("Connected"), 10000);
        shoot(QStringLiteral("connected"));
        watchOrb(); // the layouts built their own orbs
        QVERIFY2(labels.contains(QStringLiteral("Connecting...")), qPrintable(labels.join(QLatin1String(" | "))));
        // The configuration came from the backend, for this guest.
        QVERIFY(AppRoot::instance()->settingsProvider()->encodedConfig());

        clickOrb();
        QTRY_COMPARE_WITH_TIMEOUT(tunnel->status(), QStringLiteral("STOPPED"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(labels.constLast(), QStringLiteral("Disconnected"), 10000);
        QCOMPARE(registrations(), 1);

        // What the tunnel reports of a start or stop shows in the window's
        // message area: the app wires the service to it.
        const QString refused = QStringLiteral("The core refused the start");
        emit tunnel->errorRaised(refused, window());
        QCOMPARE(KorrinMessenger::instance()->message(), refused);
        QCOMPARE(KorrinMessenger::instance()->kindName(), QStringLiteral("KorrinMessengerType.error"));
    }
};

} // namespace tst_firstconnect_ns

LUMVAREN_TEST_MAIN(tst_firstconnect_ns::TestFirstConnect)
#include "tst_firstconnect.moc"
