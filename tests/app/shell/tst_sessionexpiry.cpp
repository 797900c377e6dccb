// The session-expired handling: one dialog at a time, opened after the next
// frame, and what each of its actions does with the session.
#include "approuter.h"
#include "sessionexpirygate.h"
#include "settle.h"
#include "testmain.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace tst_sessionexpiry_ns {

// Checks SessionExpiryGate against a real QML window, because the gate waits for a swapped frame
// between a report and its dialog. initTestCase builds one window and navigator for all tests,
// while each test makes its own gate, so no pending report carries over. A test reports an expired
// session, draws frames until dialogOpened arrives, takes the dialog from that signal's argument
// and presses a button by name. The outcome is read from counters and flags set by the gate's
// callbacks.
class TestSessionExpiry : public QObject
{
    Q_OBJECT

    QQmlApplicationEngine *m_engine = nullptr;
    // Owned by the engine, as its root object; the navigator belongs to this window in turn.
    // Neither is to be deleted here.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_navigator = nullptr;

    // Searches below the dialog's content item, at any depth, by objectName. The result is null
    // when the dialog has no content item or nothing there bears the name.
    static QObject *find(QObject *dialog, const char *name)
    {
        QObject *content = dialog->property("contentItem").value<QObject *>();
        return content ? content->findChild<QObject *>(QLatin1String(name)) : nullptr;
    }

    // Draws frames until the gate has opened its dialog (or gives up).
    static bool frameUntil(QQuickWindow *window, const std::function<bool()> &done)
    {
        // The condition asks for a frame each time it is tried and still unmet, since waiting
        // alone would not promise the gate the frame it needs.
        return settle([&] {
            if (!done())
                window->requestUpdate();
            return done();
        });
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlApplicationEngine(this);
        // The endless rotation keeps the scene changing, so the window goes on swapping frames by
        // itself during the tests.
        m_engine->loadData(R"(import QtQuick
Window { width: 420; height: 700; visible: true
    Item { objectName: "navigator"; anchors.fill: parent }
    Rectangle { width: 40; height: 40; color: "teal"
        NumberAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite } } })");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_navigator = m_window->findChild<QQuickItem *>("navigator");
        QVERIFY(m_navigator);
        // A window that is not exposed draws nothing, and the gate would then wait for its frame
        // in vain.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void twoReportsInOneFrameOpenOneDialog()
    {
        SessionExpiryGate gate;
        gate.setNavigator(m_navigator);
        int logouts = 0;
        gate.logoutLocally = [&] { ++logouts; };
        QSignalSpy opened(&gate, &SessionExpiryGate::dialogOpened);

        gate.onSessionExpired();
        gate.onSessionExpired();
        // The gate counts as showing from the report on, before any dialog exists; that is how the
        // second report in the same frame is recognised as a duplicate.
        QVERIFY(gate.showing());
        QCOMPARE(opened.size(), 0); // never straight from the report
        QVERIFY(frameUntil(m_window, [&] { return opened.size() > 0; }));
        gate.onSessionExpired(); // while it is open
        // Three more frames give a wrongly accepted third report the chance to open its dialog
        // before the count is taken.
        for (int i = 0; i < 3; ++i) {
            m_window->requestUpdate();
            QTest::qWait(20);
        }
        QCOMPARE(opened.size(), 1);

        // Skip closes it and keeps the session; a later report opens another.
        auto *dialog = opened.constFirst().constFirst().value<QObject *>();
        // This gate was given no hasStoredConfig callback, which counts as having no stored
        // configuration, so cancel stays hidden.
        QVERIFY(!find(dialog, "session-expired-cancel")->property("visible").toBool());
        QMetaObject::invokeMethod(find(dialog, "session-expired-skip"), "clicked");
        QVERIFY(settle([&] { return !gate.showing(); }));
        QCOMPARE(logouts, 0);

        gate.onSessionExpired();
        QVERIFY(frameUntil(m_window, [&] { return opened.size() == 2; }));
        // Closing the dialog without any of its buttons must free the gate as well.
        QMetaObject::invokeMethod(opened.constLast().constFirst().value<QObject *>(), "close");
        QVERIFY(settle([&] { return !gate.showing(); }));
    }

    // Frames queued before the gate's one-shot connection went away still
    // arrive: only the first opens the dialog.
    void queuedFramesOpenOneDialog()
    {
        SessionExpiryGate gate;
        gate.setNavigator(m_navigator);
        QSignalSpy opened(&gate, &SessionExpiryGate::dialogOpened);
        gate.onSessionExpired();
        for (int frame = 0; frame < 3; ++frame)
            emit m_window->frameSwapped();
        QVERIFY(settle([&] { return opened.size() > 0; }));
        // The first of the three frames has opened the dialog; this pause lets the other two be
        // delivered before the count.
        settleQuiet(std::chrono::milliseconds(50));
        QCOMPARE(opened.size(), 1);
        QMetaObject::invokeMethod(opened.constFirst().constFirst().value<QObject *>(), "close");
        QVERIFY(settle([&] { return !gate.showing(); }));
    }

    void actions_data()
    {
        QTest::addColumn<bool>("storedConfig");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("logouts");
        QTest::addColumn<bool>("toLogin");
        QTest::newRow("login again") << false << "session-expired-login-again" << 1 << true;
        // Cancel also ends the session, but unlike logging in again it does not lead to the login
        // page. It is offered only with a stored configuration.
        QTest::newRow("cancel with a stored configuration") << true << "session-expired-cancel" << 1 << false;
        QTest::newRow("skip") << true << "session-expired-skip" << 0 << false;
    }

    void actions()
    {
        QFETCH(bool, storedConfig);
        QFETCH(QString, button);
        QFETCH(int, logouts);
        QFETCH(bool, toLogin);

        SessionExpiryGate gate;
        gate.setNavigator(m_navigator);
        int loggedOut = 0;
        bool wentToLogin = false;
        gate.logoutLocally = [&] { ++loggedOut; };
        gate.hasStoredConfig = [&] { return storedConfig; };
        gate.goToLogin = [&] { wentToLogin = true; };
        QSignalSpy opened(&gate, &SessionExpiryGate::dialogOpened);
        gate.onSessionExpired();
        QVERIFY(frameUntil(m_window, [&] { return opened.size() > 0; }));
        auto *dialog = opened.constFirst().constFirst().value<QObject *>();
        QCOMPARE(find(dialog, "session-expired-cancel")->property("visible").toBool(), storedConfig);
        QMetaObject::invokeMethod(find(dialog, qPrintable(button)), "clicked");
        // The callbacks are judged only after the gate has let go of the dialog, so a late call is
        // not missed.
        QVERIFY(settle([&] { return !gate.showing(); }));
        QCOMPARE(loggedOut, logouts);
        QCOMPARE(wentToLogin, toLogin);
    }

    // A report without a navigator is dropped, not kept: showing stays false, so it does not block
    // a later report.
    void noNavigatorNoDialog()
    {
        SessionExpiryGate gate;
        QSignalSpy opened(&gate, &SessionExpiryGate::dialogOpened);
        gate.onSessionExpired();
        QVERIFY(!gate.showing());
        settle();
        QCOMPARE(opened.size(), 0);
    }
};

} // namespace tst_sessionexpiry_ns

LUMVAREN_TEST_MAIN(tst_sessionexpiry_ns::TestSessionExpiry)
#include "tst_sessionexpiry.moc"
