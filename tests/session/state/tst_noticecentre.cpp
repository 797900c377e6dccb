// The process-wide notice centre and the bells that use it, against the
// local backend on the fake clock: the shared 60 s throttle on the monotonic
// clock (timer, return to the foreground, two bells, a bell that is gone),
// the popup check (one reload per count, the newest unseen notice, the seen
// ids per user with the newest 200 kept, the memory set when the preferences
// fail, a failure inside the check that leaves the next one free) and the
// bell's trigger (a rising count or a growing list; never a falling count).
#include "providerrig.h"

#include "noticebell.h"
#include "noticecentre.h"
#include "storagekeys.h"
#include "supportdata.h"
#include "testmain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <stdexcept>

namespace tst_noticecentre_ns {

namespace {

Json noticeJson(const QString &id, const char *createdAt, bool withTime = true)
{
    Json n{{"id", id.toStdString()}, {"title", "Title " + id.toStdString()}, {"content", "Content of " + id.toStdString()},
           {"status", "published"}};
    if (withTime)
        n["created_at"] = createdAt;
    return n;
}

// Preferences that fail at every read and write.
class FailingPreferences final : public Preferences
{
public:
    std::optional<QString> getString(const QString &) const override { throw std::runtime_error("store locked"); }
    std::optional<qint64> getInt(const QString &) const override { throw std::runtime_error("store locked"); }
    void setString(const QString &, const QString &) override { throw std::runtime_error("store locked"); }
    void setInt(const QString &, qint64) override { throw std::runtime_error("store locked"); }
    void remove(const QString &) override {}
    bool contains(const QString &) const override { return false; }
};

} // namespace

class TestNoticeCentre : public ProviderRig
{
    Q_OBJECT

    NoticeCentre *centre() const { return NoticeCentre::instance(); }

    // Lets the requests on their way arrive and their answers land, without
    // moving the fake clock.
    void quiet()
    {
        QVERIFY(::settle([] { return PooledHttpClient::inFlightEverywhere() == 0; }));
        drainEvents();
        QVERIFY(::settle([] { return PooledHttpClient::inFlightEverywhere() == 0; }));
        drainEvents();
    }

    std::unique_ptr<NoticeBell> makeBell()
    {
        auto bell = std::make_unique<NoticeBell>();
        bell->classBegin();
        bell->componentComplete();
        return bell;
    }

    // Signed in with `count` unread notices on the server (the two of the
    // fixture and more), the list never loaded.
    void signedInWithCountOnly(int count)
    {
        signIn();
        for (int i = 3; i <= count; ++i)
            data->support()->addNotice(noticeJson(QStringLiteral("n-%1").arg(i + 10),
                                                  qPrintable(QStringLiteral("2025-07-%1T10:00:00").arg(i, 2, 10, QLatin1Char('0')))));
        provider->support()->reset();
        QVERIFY(run(provider->support()->refreshUnreadCount()));
        QCOMPARE(provider->support()->unreadNoticeCount(), count);
        QCOMPARE(provider->support()->notices().size(), 0);
        centre()->setProvider(provider.get());
        peer->clearRecord();
    }

    QStringList stored(const QString &key) const
    {
        const std::optional<QString> text = Preferences::instance().getString(key);
        QStringList ids;
        if (text) {
            for (const QJsonValue &v : QJsonDocument::fromJson(text->toUtf8()).array())
                ids << v.toString();
        }
        return ids;
    }

private slots:
    void throttleIsSharedAndMonotonic()
    {
        centre()->reset(); // the process's values, fresh for every test
        signIn();
        centre()->setProvider(provider.get());
        const QString route = QStringLiteral("GET /notices/unread-count");
        {
            // Each bell refreshes once as it comes up, unthrottled.
            auto first = makeBell();
            auto second = makeBell();
            drainEvents();
            quiet();
            QCOMPARE(sent(route), 2);

            // Coming back to the foreground 30 s later: nothing; at 61 s: one
            // refresh for both bells.
            clock->advance(30s);
            centre()->appResumed();
            quiet();
            QCOMPARE(sent(route), 2);
            // Setting the wall clock back an hour changes nothing.
            clock->setWall(clock->wallNow() - std::chrono::hours(1));
            centre()->appResumed();
            quiet();
            QCOMPARE(sent(route), 2);
            clock->advance(31s);
            centre()->appResumed();
            quiet();
            QCOMPARE(sent(route), 3);

            // The two timers fall due together at 300 s: one refresh.
            clock->advance(300s - 61s);
            quiet();
            QCOMPARE(sent(route), 4);
        }
        // The bells went with their page: their timer sends no more.
        clock->advance(600s);
        centre()->appResumed();
        quiet();
        QCOMPARE(sent(route), 4);
    }

    void signedOutStartsNothing()
    {
        centre()->reset(); // the process's values, fresh for every test
        centre()->setProvider(provider.get());
        auto bell = makeBell();
        drainEvents();
        QVERIFY(!centre()->refreshUnreadThrottled());
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        bell.reset();
        quiet();
        QCOMPARE(sentUnder(QStringLiteral("GET"), QStringLiteral("/notices")), 0);
    }

    void popupShowsNewestOnceAndRemembers()
    {
        centre()->reset(); // the process's values, fresh for every test
        signedInWithCountOnly(3);
        QSignalSpy asked(centre(), &NoticeCentre::popupRequested);

        // Nothing loaded: one reload, the newest of the three alone, two more.
        QVERIFY(run(centre()->showUnseenNoticePopup()));
        QCOMPARE(sent(QStringLiteral("GET /notices")), 1);
        QCOMPARE(asked.count(), 1);
        const QVariantList shown = asked.at(0).at(0).toList();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).toMap().value("id").toString(), QStringLiteral("n-13"));
        QCOMPARE(asked.at(0).at(1).toInt(), 2);
        const QString key = NoticeCentre::storageKey(provider.get());
        QCOMPARE(stored(key).size(), 3);
        // The popup marked nothing read on the service.
        QCOMPARE(sentUnder(QStringLiteral("POST"), QStringLiteral("/notices")), 0);
        QCOMPARE(provider->support()->unreadNoticeCount(), 3);

        // While it is open, another check ends at once.
        QVERIFY(centre()->popupInProgress());
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        centre()->popupClosed();

        // The same count again: no popup and no reload.
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(sent(QStringLiteral("GET /notices")), 1);

        // A fourth notice: that one alone, without a "more" line; a notice
        // without a time sorts after it.
        data->support()->addNotice(noticeJson(QStringLiteral("no-time"), nullptr, false));
        data->support()->addNotice(noticeJson(QStringLiteral("n-4th"), "2025-05-01T10:00:00"));
        QVERIFY(run(provider->support()->refreshUnreadCount()));
        QVERIFY(run(centre()->showUnseenNoticePopup()));
        QCOMPARE(asked.count(), 2);
        QCOMPARE(asked.at(1).at(0).toList().at(0).toMap().value("id").toString(), QStringLiteral("n-4th"));
        QCOMPARE(asked.at(1).at(1).toInt(), 1);
        centre()->popupClosed();

        // Across a restart of the app the seen ids stay.
        newRun(false);
        centre()->setProvider(provider.get());
        run(service->ensureStartup());
        QVERIFY(run(provider->login(QString::fromLatin1(BackendData::kEmail), QString::fromLatin1(BackendData::kPassword))));
        settle();
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        QCOMPARE(asked.count(), 2);
    }

    void seenIdsKeepTheNewest200()
    {
        centre()->reset(); // the process's values, fresh for every test
        const QString key = StorageKeys::noticePopupSeenIds(QStringLiteral("u1"));
        QStringList ids;
        for (int i = 0; i < 205; ++i)
            ids << QStringLiteral("id-%1").arg(i);
        centre()->saveSeenIds(key, ids);
        QCOMPARE(ids.size(), 200);
        QCOMPARE(ids.first(), QStringLiteral("id-5"));
        QCOMPARE(stored(key), ids);
        QCOMPARE(centre()->loadSeenIds(key), ids);
    }

    void usersKeepTheirOwnKeys()
    {
        centre()->reset(); // the process's values, fresh for every test
        signIn();
        // A user id from the backend cannot reach into another user's key.
        service->setUserMember("uuid", "a/b");
        const QString odd = NoticeCentre::storageKey(provider.get());
        QCOMPARE(odd, StorageKeys::noticePopupSeenIds() + QStringLiteral(".a%2Fb"));
        service->setUserMember("uuid", "a");
        QVERIFY(NoticeCentre::storageKey(provider.get()) != odd);
        QStringList one{QStringLiteral("x")};
        centre()->saveSeenIds(odd, one);
        QVERIFY(centre()->loadSeenIds(NoticeCentre::storageKey(provider.get())).isEmpty());
        // Without a provider: the bare key.
        QCOMPARE(NoticeCentre::storageKey(nullptr), StorageKeys::noticePopupSeenIds());
    }

    void failingPreferencesKeepTheSeenIdsInMemory()
    {
        centre()->reset(); // the process's values, fresh for every test
        signedInWithCountOnly(3);
        QSignalSpy asked(centre(), &NoticeCentre::popupRequested);
        FailingPreferences failing;
        Preferences::setInstance(&failing);
        QVERIFY(run(centre()->showUnseenNoticePopup()));
        centre()->popupClosed();
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        Preferences::setInstance(prefs.get());
        QCOMPARE(asked.count(), 1);
    }

    void failureInsideTheCheckLeavesTheNextOneFree()
    {
        centre()->reset(); // the process's values, fresh for every test
        signedInWithCountOnly(3);
        bool failNext = true;
        int shown = 0;
        connect(centre(), &NoticeCentre::popupRequested, this, [&] {
            if (std::exchange(failNext, false))
                throw std::runtime_error("the dialog could not open");
            ++shown;
        });
        QVERIFY(!run(centre()->showUnseenNoticePopup()));
        QVERIFY(!centre()->popupInProgress());
        QVERIFY(log->contains(QStringLiteral("The notice popup check failed")));
        // The ids were taken as seen before the failure was not saved: the
        // next check shows them.
        QVERIFY(run(centre()->showUnseenNoticePopup()));
        QCOMPARE(shown, 1);
        disconnect(centre(), &NoticeCentre::popupRequested, this, nullptr);
    }

    void bellTriggersOnRiseOrGrowthOnly()
    {
        centre()->reset(); // the process's values, fresh for every test
        signIn();
        centre()->setProvider(provider.get());
        QSignalSpy asked(centre(), &NoticeCentre::popupRequested);
        auto bell = makeBell();
        quiet();
        // The first build with unread notices checks: the two of the fixture.
        QTRY_COMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(1).toInt(), 1);
        centre()->popupClosed();
        QCOMPARE(bell->count(), 2);

        // A falling count never checks.
        run(provider->support()->markNoticeRead(QString::fromLatin1(SupportData::kWelcomeNotice)));
        drainEvents();
        QCOMPARE(provider->support()->unreadNoticeCount(), 1);
        QCOMPARE(bell->count(), 1);
        peer->clearRecord();

        // The list grows at an unchanged count (another device read the
        // unread one meanwhile): a check, which shows the new notice.
        run(service->markNoticeRead(QString::fromLatin1(SupportData::kOddIdNotice)));
        data->support()->addNotice(noticeJson(QStringLiteral("n-new"), "2025-08-01T10:00:00"));
        QVERIFY(run(provider->support()->loadNotices()));
        QCOMPARE(provider->support()->unreadNoticeCount(), 1);
        QTRY_COMPARE(asked.count(), 2);
        QCOMPARE(asked.at(1).at(0).toList().at(0).toMap().value("id").toString(), QStringLiteral("n-new"));
        centre()->popupClosed();
        bell.reset();
    }
};

} // namespace tst_noticecentre_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_noticecentre_ns::TestNoticeCentre)
#include "tst_noticecentre.moc"
