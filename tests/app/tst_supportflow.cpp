// The whole app in this process against the two local peers, by keyboard
// alone: a ticket written from the Profile tab, answered by the backend's
// agent, the profile's support entry marked until the ticket is opened, and
// a reply sent with Enter (Shift+Enter only breaks the line).
#include "applocalizations.h"
#include "approuter.h"
#include "appstart.h"
#include "itemsearch.h"
#include "json.h"
#include "noticepopupdismissal.h"
#include "peerprocesses.h"
#include "testmain.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace tst_supportflow_ns {

// Drives the app's real window with synthetic key presses and checks the outcome in three places:
// the router's path, the visible items looked up by name, and the requests the peers recorded. The
// setup slot starts the peers and points the environment at them, the one test slot then starts
// the app and walks the whole ticket story, and the cleanup slot takes both down. Each step of the
// story builds on the state the one before it left, so the steps cannot be reordered or run alone.
class TestSupportFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Members are destroyed in reverse order, so the folder the peers work in outlives both the
    // peers and the engine.
    std::unique_ptr<PeerProcesses> peers;
    std::unique_ptr<QQmlApplicationEngine> engine;

    // Null until the engine has loaded a root object, and also when that object is not a window;
    // find() passes the null on.
    QQuickWindow *window() const
    {
        return engine && !engine->rootObjects().isEmpty() ? qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst())
                                                          : nullptr;
    }    QQuickItem *find(const QString &name) const
    {
        QQuickWindow *w = window();
        return w ? visibleItemNamed(w->contentItem(), name) : nullptr;
    }
    // The router's path can change while the navigator is still busy, so callers check the path
    // first and then wait here before pressing keys.
    void settled()
    {
        QQuickItem *navigator = find(QStringLiteral("root-navigator"));
        QVERIFY(navigator);
        QTRY_VERIFY_WITH_TIMEOUT(!navigator->property("busy").toBool(), 10000);
    }
    // Waits for the item to show, then walks the focus chain for at most 60 presses. An item that
    // already has the focus gets no Tab at all.
    void tabTo(const QString &name)
    {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = find(name)) != nullptr, 20000);
        for (int presses = 0; !target->hasActiveFocus() && presses < 60; ++presses)
            QTest::keyClick(window(), Qt::Key_Tab);
        QVERIFY2(target->hasActiveFocus(), qPrintable(name));
    }
    void press(const QString &name)
    {
        tabTo(name);
        QTest::keyClick(window(), Qt::Key_Space);
    }
    // Keys go to whatever holds the focus, so call tabTo() first. Characters outside Latin-1
    // become 0 here, so keep the texts within it.
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    // The path is matched by its start: "/v1/ticket" also counts "/v1/ticket/1" for the same
    // method. A record without a method or path counts as an empty string.
    int requests(const char *method, const char *pathStart) const
    {
        int n = 0;
        for (const Json &r : peers->recordedRequests()) {
            n += r.value("method", std::string()) == method
                         && QString::fromStdString(r.value("path", std::string())).startsWith(QLatin1String(pathStart))
                     ? 1
                     : 0;
        }
        return n;
    }
    // True needs the entry on show as well as marked; false also covers an entry that is not
    // visible.
    bool supportDot() const
    {
        QQuickItem *entry = find(QStringLiteral("profile-support-entry"));
        return entry && entry->property("showDot").toBool();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Set before the peers start, because a process receives its environment at launch.
        qputenv("LUMVAREN_PEER_AGENT_REPLY", "We moved you to a faster server.");
        peers = std::make_unique<PeerProcesses>(dir.path());
        QString why;
        QVERIFY2(peers->start({}, &why), qPrintable(why));
        // These must be in place before the app is prepared in the test slot. The runtime and
        // configuration folders lie in the temporary folder, apart from the user's own.
        qputenv("LUMVAREN_SETTINGS", peers->settingsFile().toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    }

    void cleanupTestCase()
    {
        // The app finishes while its window and the peers still exist; the engine goes next and
        // the peers last.
        AppStart::finish();
        engine.reset();
        peers.reset();
    }

    void ticketFromTheProfileTab()
    {
        AppStart::setUpApplication();
        QVERIFY(AppStart::prepare());
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        engine = std::make_unique<QQmlApplicationEngine>();
        QVERIFY(AppStart::loadWindow(*engine));
        QVERIFY(window());
        closeNoticePopupsAsTheyOpen(window());
        window()->requestActivate();
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        settled();

        // Profile tab → Support → New Ticket, by keyboard.
        press(QStringLiteral("app-shell-tab-profile"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        QVERIFY(!supportDot());
        press(QStringLiteral("profile-support-entry"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/support"), 10000);
        settled();
        // The list has to start empty: the steps below count on the new ticket being number 1, in
        // its card's name and in its request path.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("support-empty")) != nullptr, 20000);
        press(QStringLiteral("support-tab-new"));
        tabTo(QStringLiteral("ticket-subject-field"));
        type(QStringLiteral("Tokyo is slow"));
        QTest::keyClick(window(), Qt::Key_Return);
        // Return in the subject only moves on to the message, so the next text is typed without
        // another tabTo().
        QTRY_VERIFY(find(QStringLiteral("ticket-message-field"))->hasActiveFocus());
        type(QStringLiteral("Every evening"));
        press(QStringLiteral("ticket-submit"));
        QTRY_COMPARE_WITH_TIMEOUT(requests("POST", "/v1/ticket"), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ticket-card-1")) != nullptr, 20000);

        // Back on the profile, its refresh reads the list the agent answered.
        press(QStringLiteral("support-back"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        press(QStringLiteral("profile-refresh"));
        QTRY_VERIFY_WITH_TIMEOUT(supportDot(), 20000);

        // Opening the ticket marks the reply seen: the dot goes.
        press(QStringLiteral("profile-support-entry"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/support"), 10000);
        settled();
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ticket-card-1")) != nullptr, 20000);
        // The search starts at the card, so only a dot inside this ticket's card counts.
        QTRY_VERIFY_WITH_TIMEOUT(visibleItemNamed(find(QStringLiteral("ticket-card-1")), QStringLiteral("ticket-unread-dot")), 20000);
        press(QStringLiteral("ticket-card-1"));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("ticket-bubble-support")) != nullptr, 10000);

        // A reply by keyboard: Shift+Enter breaks the line, Enter sends.
        tabTo(QStringLiteral("ticket-reply-field"));
        type(QStringLiteral("Thanks"));
        QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
        type(QStringLiteral("it works"));
        QCOMPARE(requests("PUT", "/v1/ticket/1"), 0);
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(requests("PUT", "/v1/ticket/1"), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("ticket-reply-field"))->property("text").toString(), QString(), 10000);

        // Escape-free way back: the header's back button, twice.
        press(QStringLiteral("support-back"));
        // Waiting for the tabs makes sure the first press has left the open ticket before the
        // second one leaves the support page.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("support-tabs")) != nullptr, 10000);
        press(QStringLiteral("support-back"));
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/profile"), 10000);
        settled();
        // No refresh is pressed this time: the dot has to go from having opened the ticket.
        QTRY_VERIFY_WITH_TIMEOUT(!supportDot(), 10000);
        // Had Shift+Enter sent "Thanks" as well, this would be 2, even if that request was
        // recorded too late for the check for 0 above.
        QCOMPARE(requests("PUT", "/v1/ticket/1"), 1);
    }
};

} // namespace tst_supportflow_ns

LUMVAREN_TEST_MAIN(tst_supportflow_ns::TestSupportFlow)
#include "tst_supportflow.moc"
