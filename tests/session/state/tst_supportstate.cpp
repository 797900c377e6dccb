// The notices, tickets and rating slice against the local backend on the
// fake clock: the notice list with its unread count (invalid entries left
// out), marking one and all read (no request when there is nothing to do),
// publication limits after trimming and the backend's refusal of a
// non-administrator, the one running notices load, a failed ticket load
// that is no empty list and leaves the cached tickets alone, ticket creation
// that reports its failure as a result, a reply that times out, the rating.
#include "providerrig.h"

#include "storagekeys.h"
#include "supportdata.h"
#include "testmain.h"

#include <QSignalSpy>

namespace tst_supportstate_ns {

namespace {

PeerFault envelope(qint64 code, const QString &message, std::optional<Json> data = std::nullopt)
{
    PeerFault f;
    f.code = code;
    f.message = message;
    f.data = std::move(data);
    return f;
}

Json notice(const char *id, const char *title, const char *content, bool read)
{
    return Json{{"id", id}, {"title", title}, {"content", content}, {"is_read", read}};
}

QStringList idsOf(const QList<Notice> &notices)
{
    QStringList out;
    for (const Notice &n : notices)
        out << n.id;
    return out;
}

} // namespace

class TestSupportState : public ProviderRig
{
    Q_OBJECT

    SupportState *state() const { return provider->support(); }

private slots:
    void noticesWithTheirUnreadCount()
    {
        signIn();
        // The sign-in started a load of its own.
        QCOMPARE(state()->noticeModel()->count(), 2);
        QVERIFY(run(state()->loadNotices()));
        QCOMPARE(idsOf(state()->notices()),
                 (QStringList{SupportData::kWelcomeNotice, SupportData::kOddIdNotice}));
        QCOMPARE(state()->unreadNoticeCount(), 2);

        // Entries that are no object or lack a text are left out; without
        // "unread_count" the kept unread ones are counted.
        const Json odd = Json::array({notice("a", "Title A", "Body A", false), Json("not a notice"),
                                      notice("", "No id", "Body", false), notice("b", "Title B", "", false),
                                      notice("c", "Title C", "Body C", true), notice("d", "Title D", "Body D", false)});
        peer->setFault(QStringLiteral("GET /notices"), envelope(0, QStringLiteral("ok"), Json{{"notices", odd}}));
        QVERIFY(run(state()->loadNotices()));
        QCOMPARE(idsOf(state()->notices()), (QStringList{"a", "c", "d"}));
        QCOMPARE(state()->unreadNoticeCount(), 2);

        // A failed load keeps what is shown.
        peer->setFault(QStringLiteral("GET /notices"), envelope(500, QStringLiteral("Notices unavailable")));
        QVERIFY(!run(state()->loadNotices()));
        QCOMPARE(idsOf(state()->notices()), (QStringList{"a", "c", "d"}));
        QVERIFY(!state()->isLoadingNotices());

        peer->clearFaults();
        QVERIFY(run(state()->refreshUnreadCount()));
        QCOMPARE(state()->unreadNoticeCount(), 2);
    }

    void markOneAndMarkAll()
    {
        signIn();
        const auto marks = [this] {
            int n = 0;
            for (const PeerRequest &r : peer->requests())
                n += r.method == QLatin1String("POST") && r.path.endsWith(QLatin1String("/read")) ? 1 : 0;
            return n;
        };
        const QString markAllRoute = QStringLiteral("POST /notices/read-all");

        QVERIFY(!run(state()->markNoticeRead(QStringLiteral("unknown"))));
        QCOMPARE(marks(), 0);

        QVERIFY(run(state()->markNoticeRead(QString::fromLatin1(SupportData::kOddIdNotice))));
        QCOMPARE(marks(), 1);
        QCOMPARE(peer->requests().last().path, QStringLiteral("/v1/notices/a%20b%2Fc/read"));
        QCOMPARE(state()->unreadNoticeCount(), 1);
        QVERIFY(state()->notices().at(1).isRead);
        QVERIFY(JsonRead::isTrue(state()->noticeModel()->list()[1], "is_read"));

        // Already read: true, and nothing is sent.
        QVERIFY(run(state()->markNoticeRead(QString::fromLatin1(SupportData::kOddIdNotice))));
        QCOMPARE(marks(), 1);

        QVERIFY(run(state()->markAllNoticesRead()));
        QCOMPARE(sent(markAllRoute), 1);
        QCOMPARE(state()->unreadNoticeCount(), 0);
        for (const Notice &n : state()->notices())
            QVERIFY(n.isRead);

        // Nothing unread: true without a request.
        QVERIFY(run(state()->markAllNoticesRead()));
        QCOMPARE(sent(markAllRoute), 1);

        // The backend agrees.
        QVERIFY(run(state()->loadNotices()));
        QCOMPARE(state()->unreadNoticeCount(), 0);
    }

    void publishLimits_data()
    {
        QTest::addColumn<int>("titleLength");
        QTest::addColumn<int>("contentLength");
        QTest::addColumn<bool>("published");
        QTest::newRow("title 4") << 4 << 20 << false;
        QTest::newRow("title 5") << 5 << 20 << true;
        QTest::newRow("title 100") << 100 << 20 << true;
        QTest::newRow("title 101") << 101 << 20 << false;
        QTest::newRow("content 9") << 20 << 9 << false;
        QTest::newRow("content 10") << 20 << 10 << true;
        QTest::newRow("content 5000") << 20 << 5000 << true;
        QTest::newRow("content 5001") << 20 << 5001 << false;
    }

    void publishLimits()
    {
        QFETCH(int, titleLength);
        QFETCH(int, contentLength);
        QFETCH(bool, published);
        data->setRole(annId(), QStringLiteral("admin"));
        signIn();
        QVERIFY(state()->isAdmin());
        // White space around the texts does not count; a character outside
        // the basic plane counts once.
        const QString title = QStringLiteral("  ") + QString(titleLength - 1, QLatin1Char('t')) + QStringLiteral("\U0001F4E2 \n");
        const QString content = QStringLiteral("\t") + QString(contentLength, QLatin1Char('c')) + QStringLiteral("  ");

        QCOMPARE(run(state()->publishNotice(title, content)), published);
        QCOMPARE(sent(QStringLiteral("POST /admin/notices")), published ? 1 : 0);
        QCOMPARE(state()->noticeModel()->count(), published ? 3 : 2);
        if (published) {
            QCOMPARE(state()->notices().first().title, title.trimmed()); // trimmed before sending
            QCOMPARE(sent(QStringLiteral("GET /notices")), 1);           // and the list reloaded
        }
    }

    void publishingIsTheBackendsDecision()
    {
        signIn();
        const QString title = QStringLiteral("Planned maintenance");
        const QString content = QStringLiteral("Nodes restart tonight.");
        QVERIFY(!state()->isAdmin());
        QVERIFY(!run(state()->publishNotice(title, content)));
        QCOMPARE(sent(QStringLiteral("POST /admin/notices")), 0);

        // A user map that claims the role does not make an administrator:
        // the backend refuses, and that is a failure.
        service->setUserMember("role", "admin");
        QVERIFY(state()->isAdmin());
        QVERIFY(!run(state()->publishNotice(title, content)));
        QCOMPARE(sent(QStringLiteral("POST /admin/notices")), 1);
        QCOMPARE(data->support()->noticeCount(), 2);
    }

    void oneNoticesLoadAtATime()
    {
        signIn();
        TaskWatch<bool> first(state()->loadNotices());
        QVERIFY(state()->isLoadingNotices());
        // Refused at once, not joined.
        TaskWatch<bool> second(state()->loadNotices());
        QVERIFY(second.done());
        QCOMPARE(second.value(), std::optional<bool>(false));
        QVERIFY(runToCompletion(*clock, first, peerDrive()));
        QCOMPARE(first.value(), std::optional<bool>(true));
        QCOMPARE(sent(QStringLiteral("GET /notices")), 1);
    }

    void signedOutNoticesAreEmpty()
    {
        signIn();
        // A load that is on its way when the user signs out writes nothing.
        TaskWatch<bool> late(state()->loadNotices());
        run(provider->logout(true));
        QVERIFY(runToCompletion(*clock, late, peerDrive()));
        QCOMPARE(late.value(), std::optional<bool>(false));
        QCOMPARE(state()->noticeModel()->count(), 0);
        QCOMPARE(state()->unreadNoticeCount(), 0);
        QVERIFY(!state()->isLoadingNotices());

        peer->clearRecord();
        QVERIFY(!run(state()->loadNotices()));
        QVERIFY(!run(state()->refreshUnreadCount()));
        QCOMPARE(peer->requests().size(), 0);
    }

    void signedOutCountDropsOnce()
    {
        signIn();
        run(service->logout(true)); // the service alone: the slice still shows the count
        QCOMPARE(state()->unreadNoticeCount(), 2);
        QSignalSpy changed(state(), &SupportState::changed);
        QVERIFY(!run(state()->refreshUnreadCount()));
        QCOMPARE(state()->unreadNoticeCount(), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!run(state()->refreshUnreadCount()));
        QCOMPARE(changed.count(), 1);
    }

    void failedTicketLoadIsNoEmptyList()
    {
        signIn();
        // An account without tickets: a success with an empty list.
        const ServiceResult<Json> none = run(state()->loadTickets());
        QVERIFY(none.isSuccess());
        COMPARE_JSON(*none.data(), Json::array());

        const ServiceResult<Json> created =
            run(state()->createTicket(QStringLiteral("Cannot connect"), QStringLiteral("Tokyo times out.")));
        QVERIFY(created.isSuccess());
        settings->saveSupportTicketsCache(Json::array({*created.data()}));
        const std::optional<QString> cachedText = prefs->getString(StorageKeys::cachedSupportTickets());
        QVERIFY(cachedText);

        peer->setFault(QStringLiteral("GET /ticket"), envelope(503, QStringLiteral("Ticket store unavailable")));
        const ServiceResult<Json> failed = run(state()->loadTickets());
        QVERIFY(!failed.isSuccess());
        QCOMPARE(failed.error(), std::optional<QString>(QStringLiteral("Ticket store unavailable")));
        QCOMPARE(settings->cachedSupportTickets()->size(), std::size_t(1));
        QCOMPARE(prefs->getString(StorageKeys::cachedSupportTickets()), cachedText);

        peer->clearFaults();
        const ServiceResult<Json> loaded = run(state()->loadTickets());
        QVERIFY(loaded.isSuccess());
        QCOMPARE(loaded.data()->size(), std::size_t(1));
        QCOMPARE(JsonRead::text((*loaded.data())[0], "subject"), QStringLiteral("Cannot connect"));
    }

    void createTicketFailsAsAResult_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server's words") << QStringLiteral("Too many open tickets") << QStringLiteral("Too many open tickets");
        QTest::newRow("no words") << QString() << QStringLiteral("Failed to submit support ticket");
    }

    void createTicketFailsAsAResult()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        signIn();
        peer->setFault(QStringLiteral("POST /ticket"), envelope(400, message));
        TaskWatch<ServiceResult<Json>> watch(state()->createTicket(QStringLiteral("Subject"), QStringLiteral("Content")));
        QVERIFY(runToCompletion(*clock, watch, peerDrive()));
        QVERIFY(!watch.failed()); // nothing raised
        QVERIFY(!watch.value()->isSuccess());
        QCOMPARE(watch.value()->error(), std::optional<QString>(expected));
    }

    void replyThatTimesOut()
    {
        signIn();
        const ServiceResult<Json> created =
            run(state()->createTicket(QStringLiteral("Billing"), QStringLiteral("Charged twice.")));
        const qint64 id = JsonRead::wholeOrZero(*created.data(), "id");
        QVERIFY(id > 0);
        QVERIFY(run(state()->replyToTicket(id, QStringLiteral("Any news?"))).isSuccess());

        const QString route = QStringLiteral("PUT /ticket/%1").arg(id);
        const auto replies = [this] { return sentUnder(QStringLiteral("PUT"), QStringLiteral("/ticket/")); };
        peer->setFault(route, PeerFault::hanging());
        TaskWatch<ServiceResult<>> watch(state()->replyToTicket(id, QStringLiteral("Still waiting")));
        // The clock waits until the hanging request has arrived.
        DriveOptions drive = peerDrive();
        drive.holdClock = [replies] { return replies() < 2; };
        QVERIFY(runToCompletion(*clock, watch, drive));
        QVERIFY(!watch.value()->isSuccess());
        QCOMPARE(watch.value()->error(), std::optional<QString>(QStringLiteral("Request timed out. Please try again.")));
        QCOMPARE(provider->account()->lastErrorText(), QStringLiteral("Request timed out. Please try again."));
        QCOMPARE(replies(), 2); // sent once, never again
        peer->clearFaults();
    }

    void rating()
    {
        signIn();
        QCOMPARE(run(state()->loadRating()), std::optional<qint64>()); // never rated
        QVERIFY(run(state()->submitRating(4)));
        QCOMPARE(run(state()->loadRating()), std::optional<qint64>(4));

        run(provider->logout(true));
        peer->clearRecord();
        QVERIFY(!run(state()->submitRating(5)));
        QCOMPARE(run(state()->loadRating()), std::optional<qint64>());
        QCOMPARE(peer->requests().size(), 0);
    }
};

} // namespace tst_supportstate_ns

LUMVAREN_TEST_MAIN(tst_supportstate_ns::TestSupportState)
#include "tst_supportstate.moc"
