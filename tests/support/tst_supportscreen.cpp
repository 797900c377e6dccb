// The support screen over ApiProvider against the local backend on the fake
// clock: the list with its cache and unread marks, the new-ticket form, and
// a conversation kept current by its poll, with replies sent once.
#include "applocalizations.h"
#include "datehelpers.h"
#include "jsonlistmodel.h"
#include "korrinmessenger.h"
#include "peerfault.h"
#include "settle.h"
#include "sliceprovidercase.h"
#include "supportdata.h"
#include "supportscreen.h"
#include "tapguard.h"
#include "testmain.h"
#include "ticketunread.h"

#include <QSignalSpy>
#include <QTest>

namespace tst_supportscreen_ns {

using namespace std::chrono_literals;

namespace {

// Expected texts come from the same localization object the app uses, so a reworded string does
// not break a test. The language is set in initTestCase(), which runs before any row of
// newTicketFailures_data() asks for a text.
AppLocalizations &t() { return *AppLocalizations::instance(); }

// Route keys: method and path without the "/v1" that the request's own path carries. The same key
// counts a route's requests in requests() and puts a fault on it.
constexpr const char *kList = "GET /ticket";
constexpr const char *kCreate = "POST /ticket";
constexpr const char *kReply = "PUT /ticket/42";

// Takes the parsed value without checking it, so pass nothing but literals known to be valid JSON.
Json parse(const char *text) { return *JsonText::parse(QByteArray(text)); }

} // namespace

// Runs each test on one SupportScreen or more, between init() and cleanup(). Screens are locals of
// the test and point at the fixture's provider and settings, so they are gone before cleanup()
// calls end().
class TestSupportScreen : public QObject, protected SliceProviderCase
{
    Q_OBJECT

    QObject messageArea;
    // Filled by the pop callback from makeScreen(); an empty list proves that the page was not
    // left.
    QStringList moves;
    QStringList shown; // the messages shown, in order
    // The furthest any test's clock went: the tap guard remembers taps on
    // the monotonic clock, which starts over with each test's clock.
    static inline std::chrono::milliseconds s_furthest{0};

    QString accountId() const { return data->accountByEmail(QString::fromLatin1(BackendData::kEmail))->id; }
    // The newest message, or an empty string when none was recorded. Clear shown before a step to
    // be sure that the text belongs to that step.
    QString message() const { return shown.isEmpty() ? QString() : shown.constLast(); }
    // Past every tap an earlier test made.
    void pastEarlierTaps()
    {
        // If the furthest earlier test ended at 130 s, this moves a clock that started over to at
        // least 132 s, beyond the guard's one-second window for any remembered tap.
        clock->advance(s_furthest + 2s);
        settleRequests();
    }
    // A running total for the route. Loading the list already adds to it, so the poll tests take
    // the number first and compare against that.
    int requests(const char *key) const { return peer->count(QString::fromLatin1(key)); }

    std::unique_ptr<SupportScreen> makeScreen()
    {
        // The environment is given to this screen alone, not set for the app. A new screen does
        // not load by itself here: tests call loadTickets().
        SupportEnvironment env;
        env.api = provider.get();
        env.settings = settings.get();
        env.pop = [this](const QVariant &) {
            moves << QStringLiteral("pop");
            return true;
        };
        auto screen = std::make_unique<SupportScreen>();
        screen->setEnvironment(env);
        return screen;
    }

    // Two tickets of the signed-in account: #42 answered by support (its
    // messages as the peer keeps them), #7 open.
    void seedTickets()
    {
        // No responses, so this ticket must never count as unread.
        data->support()->putTicket(accountId(), parse(R"({"id":7,"subject":"Billing","content":"Invoice?",
            "status":"open","responses":[],"created_at":"2026-03-01T08:00:00"})"));
        // The text after "---" must not show up in the preview or the conversation, and the
        // nine-digit fraction of the reply's time must be stored with six.
        data->support()->putTicket(accountId(), parse(R"({"id":42,"subject":"Slow in Tokyo",
            "content":"It is slow\n\n---\nDevice: Windows 11","status":"admin_responded",
            "responses":[{"from":"support","time":"2026-03-01T09:00:00.123456789","txt":"Try Osaka"}],
            "created_at":"2026-03-01T08:30:00"})"));
    }

    // Lets requests on their way finish without moving the fake clock.
    void settleRequests()
    {
        // Answers the backend holds back on purpose (a hang) do not count.
        settleQuiet(150ms, [this] { return PooledHttpClient::inFlightEverywhere() <= peer->answersHeld(); });
    }
    // Moves the fake clock (a poll tick) and lets what it started finish.
    void tick(SupportScreen &screen, std::chrono::milliseconds by)
    {
        // Requests already under way finish at the old time; otherwise the jump could run them
        // into their time limits.
        settleRequests();
        clock->advance(by);
        // Waits for the poll itself as well as the network, since the screen still has to take in
        // an answer that has arrived. Held-back answers count here, unlike in settleRequests(), so
        // this does not suit a test with a hanging route.
        settleQuiet(150ms, [&screen] { return !screen.isPollRunning() && PooledHttpClient::inFlightEverywhere() == 0; });
    }

    // Finds a ticket by id so that tests need not rely on the order of the rows. The answer is -1
    // if the id is not listed; callers ask for tickets they have seeded and loaded.
    int rowOf(SupportScreen &s, const QString &id)
    {
        for (int i = 0; i < s.ticketModel()->count(); ++i) {
            if (s.ticketModel()->get(i).value(QStringLiteral("id")).toString() == id)
                return i;
        }
        return -1;
    }

    // The list has to be loaded before opening, because openTicketAt() takes a row of the loaded
    // model. The load's own list request is therefore already counted when this returns.
    std::unique_ptr<SupportScreen> openConversation()
    {
        seedTickets();
        auto screen = makeScreen();
        run(screen->loadTickets());
        screen->openTicketAt(rowOf(*screen, QStringLiteral("42")));
        return screen;
    }

private slots:
    void initTestCase()
    {
        // Fixed to English because some expectations are written out in the tests instead of taken
        // from t().
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
        QVERIFY2(startPeer(), qPrintable(peers.errorString()));
    }
    void init()
    {
        begin();
        signIn();
        // The seeded times and the "ago" texts are reckoned from this moment: 10:00 lies 90
        // minutes after ticket #42 was created.
        clock->setWall(UtcTime::fromUtcFields(2026, 3, 1, 10, 0, 0));
        KorrinMessenger::instance()->attachHost(&messageArea);
        // Hidden before the connection below is made, so a message left from an earlier test is
        // not recorded in this one.
        KorrinMessenger::instance()->hide();
        connect(KorrinMessenger::instance(), &KorrinMessenger::currentChanged, &messageArea, [this] {
            KorrinMessenger *m = KorrinMessenger::instance();
            // The signal also comes when the current message goes away; only a visible one counts
            // as shown.
            if (m->isVisible())
                shown << m->message();
        });
        shown.clear();
        moves.clear();
    }
    void cleanup()
    {
        // Has to be read before end(), while this test's clock is still there; pastEarlierTaps()
        // in later tests builds on it.
        s_furthest = std::max(s_furthest, clock->monotonicNow());
        // messageArea lives as long as the test object, so the connection would outlast the test,
        // and after the next init() each message would be recorded twice.
        disconnect(KorrinMessenger::instance(), nullptr, &messageArea, nullptr);
        KorrinMessenger::instance()->detachHost(&messageArea);
        end();
    }
    void cleanupTestCase() { endAll(); }

    // Cards with their badges and unread marks; a failed load keeps cards,
    // cache and the profile's dot, and says why.
    void listKeepsWhatAFailedLoadWouldLose()
    {
        seedTickets();
        // A status the app does not know, with neither responses nor a creation time: the ticket
        // must still get a card.
        data->support()->putTicket(accountId(), parse(R"({"id":9,"subject":"Odd","content":"?","status":"on_hold"})"));
        auto screen = makeScreen();
        // Loading is reported even before the first load is asked for, so a fresh page does not
        // pass for an empty list.
        QVERIFY(screen->isLoading());
        run(screen->loadTickets());
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->ticketCount(), 3);
        const QVariantMap answered = screen->ticketModel()->get(rowOf(*screen, QStringLiteral("42")));
        // Unread because support has replied and nothing has yet been stored as seen for #42.
        QCOMPARE(answered.value(QStringLiteral("unread")).toBool(), true);
        QCOMPARE(answered.value(QStringLiteral("statusLabel")).toString(), t().statusResponded());
        QCOMPARE(answered.value(QStringLiteral("preview")).toString(), QStringLiteral("It is slow"));
        // 08:30 to 10:00 is 90 minutes, shown as one full hour.
        QCOMPARE(answered.value(QStringLiteral("dateText")).toString(), t().hoursAgo(1));
        QCOMPARE(screen->ticketModel()->get(rowOf(*screen, QStringLiteral("7"))).value(QStringLiteral("unread")).toBool(), false);
        const QVariantMap odd = screen->ticketModel()->get(rowOf(*screen, QStringLiteral("9")));
        // An unknown status falls back to its own name in capitals, on grey.
        QCOMPARE(odd.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("ON_HOLD"));
        QCOMPARE(odd.value(QStringLiteral("statusColor")).toString(), QStringLiteral("#9e9e9e"));
        QCOMPARE(settings->cachedSupportTickets()->size(), std::size_t(3));
        QVERIFY(TicketUnread::hasUnreadSupportReplies(settings->cachedSupportTickets(), settings->supportTicketLastSeen()));

        // Two ways to fail: an answer carrying an error code, and a connection that breaks without
        // an answer.
        for (const PeerFault &fault : {envelopeFault(500, QStringLiteral("Database down")), PeerFault::reset()}) {
            peer->setFault(QString::fromLatin1(kList), fault);
            shown.clear();
            run(screen->loadTickets());
            QCOMPARE(screen->ticketCount(), 3);
            QCOMPARE(settings->cachedSupportTickets()->size(), std::size_t(3));
            QVERIFY(TicketUnread::hasUnreadSupportReplies(settings->cachedSupportTickets(), settings->supportTicketLastSeen()));
            QVERIFY(!message().isEmpty());
            QVERIFY(!screen->isLoading());
        }
    }

    void newTicketChecksThenSends()
    {
        seedTickets();
        auto screen = makeScreen();
        run(screen->loadTickets());
        // Starts on the form's tab so that the return to tab 0 after sending can be seen.
        screen->setCurrentTab(1);
        pastEarlierTaps();
        QSignalSpy created(screen.get(), &SupportScreen::ticketCreated);

        // A blank message is reported before a short subject.
        run(screen->submitTicket(QStringLiteral(" abc "), QStringLiteral("   ")));
        // " abc " is only three characters once trimmed, so both checks would fail; the text shows
        // which comes first.
        QCOMPARE(message(), t().fillRequiredFields());
        // Within a second of that tap, nothing happens at all.
        shown.clear();
        clock->advance(900ms);
        run(screen->submitTicket(QStringLiteral("Help me please"), QStringLiteral("It is slow")));
        QVERIFY(message().isEmpty());
        // Now exactly 1 s after the first tap. The ignored tap at 900 ms did not start a new wait,
        // or this one would be ignored too.
        clock->advance(100ms);
        run(screen->submitTicket(QStringLiteral(" abcd "), QStringLiteral("It is slow")));
        // Six characters as typed but four after trimming: the trimmed length is what counts.
        QCOMPARE(message(), t().subjectTooShort());
        QCOMPARE(requests(kCreate), 0);

        // A tap that ended in a complaint about the input still starts the guard's second, so the
        // next one has to wait it out.
        clock->advance(1s);
        run(screen->submitTicket(QStringLiteral(" Tokyo is slow "), QStringLiteral(" Since Monday ")));
        QCOMPARE(requests(kCreate), 1);
        QCOMPARE(message(), t().supportRequestSubmitted());
        QCOMPARE(created.count(), 1);
        QCOMPARE(screen->currentTab(), 0);
        QVERIFY(!screen->isSubmitting());
        QCOMPARE(screen->ticketCount(), 3);
        // The new ticket goes on top, with its subject trimmed, and the next line expects the same
        // order in the cache.
        QCOMPARE(screen->ticketModel()->get(0).value(QStringLiteral("subject")).toString(), QStringLiteral("Tokyo is slow"));
        QCOMPARE((*settings->cachedSupportTickets())[0]["subject"].get<std::string>(), std::string("Tokyo is slow"));
        // Reads the last request as the POST, which holds only if no list request followed: the
        // new card appears without a reload.
        const Json body = *JsonText::parse(peer->requests().constLast().body);
        QCOMPARE(body["content"].get<std::string>(), std::string("Since Monday"));
    }

    void newTicketFailures_data()
    {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("serverText");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wait") << qint64(429) << "TooManyRequests: Please wait 3 minutes" << t().waitMinutesBeforeMessage(3);
        // Same code as the row above, so the server's text, not the code, decides between the two
        // messages.
        QTest::newRow("daily") << qint64(429) << "You can only create one ticket per day. Please try again tomorrow."
                               << t().oneTicketPerDay();
        // The part before the colon is dropped and the server's sentence is shown as it is.
        QTest::newRow("length") << qint64(400) << "BadRequest: Subject must be between 5 and 100 characters"
                                << "Subject must be between 5 and 100 characters";
        QTest::newRow("other") << qint64(500) << "Database down" << t().somethingWentWrong();
    }
    void newTicketFailures()
    {
        QFETCH(qint64, code);
        QFETCH(QString, serverText);
        // Hides the member of the same name inside this test; message() still reads the member.
        QFETCH(QString, shown);
        auto screen = makeScreen();
        run(screen->loadTickets());
        // Set on the create route alone, after the list has loaded, so nothing but the submit can
        // fail.
        peer->setFault(QString::fromLatin1(kCreate), envelopeFault(code, serverText));
        pastEarlierTaps();
        run(screen->submitTicket(QStringLiteral("Tokyo is slow"), QStringLiteral("Since Monday")));
        QCOMPARE(message(), shown);
        QCOMPARE(screen->ticketCount(), 0);
        QVERIFY(!screen->isSubmitting());
    }

    // The poll brings the agent's reply, records it as seen and leaves a
    // list without news alone; a ticket support closed without a word shows
    // it and takes no reply.
    void conversationFollowsThePoll()
    {
        auto screen = openConversation();
        QVERIFY(screen->inConversation());
        QVERIFY(screen->isPolling());
        QCOMPARE(screen->title(), QStringLiteral("#42"));
        // The ticket's own content is the first message and support's reply the second.
        QCOMPARE(screen->messageCount(), 2);
        QCOMPARE(screen->messageModel()->get(0).value(QStringLiteral("txt")).toString(), QStringLiteral("It is slow"));
        QCOMPARE(screen->messageModel()->get(1).value(QStringLiteral("mine")).toBool(), false);
        // Nine digits become six, .123456789 to .123456, and a "Z" marks the time as UTC.
        QCOMPARE(settings->supportTicketLastSeen().value(QStringLiteral("42")), QStringLiteral("2026-03-01T09:00:00.123456Z"));
        QVERIFY(!TicketUnread::hasUnreadSupportReplies(settings->cachedSupportTickets(), settings->supportTicketLastSeen()));
        QSignalSpy scrolled(screen.get(), &SupportScreen::scrollToLatest);
        QSignalSpy changed(screen->messageModel(), &QAbstractItemModel::modelReset);

        const int before = requests(kList);
        // Nine seconds bring no request and the tenth brings one, which pins the poll to 10 s from
        // both sides.
        tick(*screen, 9s);
        QCOMPARE(requests(kList), before);
        tick(*screen, 1s);
        QCOMPARE(requests(kList), before + 1);
        QCOMPARE(changed.count(), 0); // the same messages: nothing moves

        QVERIFY(data->support()->answerTicket(accountId(), 42, QStringLiteral("Fixed now")));
        tick(*screen, 10s);
        QCOMPARE(requests(kList), before + 2);
        QCOMPARE(screen->messageCount(), 3);
        QCOMPARE(screen->messageModel()->get(2).value(QStringLiteral("txt")).toString(), QStringLiteral("Fixed now"));
        QCOMPARE(scrolled.count(), 1);
        const auto seen = DateHelpers::tryParseServerTime(settings->supportTicketLastSeen().value(QStringLiteral("42")));
        // The reply was written just before the 10 s tick that fetched it. What is stored is the
        // reply's own time, not the moment the poll saw it.
        QCOMPARE(seen, DateHelpers::nowUtc() - 10s);

        data->support()->closeTicket(accountId(), 42);
        tick(*screen, 10s);
        QCOMPARE(screen->header().value(QStringLiteral("statusLabel")).toString(), t().statusClosed());
        QCOMPARE(screen->messageCount(), 3);
        // The screen already knows from the poll that the ticket is closed, so it must refuse the
        // reply without asking the backend.
        const int puts = requests(kReply);
        run(screen->sendReply(QStringLiteral("Thanks")));
        QCOMPARE(message(), t().ticketClosedOpenNew());
        QCOMPARE(requests(kReply), puts);
    }

    void replyIsSentOnce()
    {
        auto screen = openConversation();
        QSignalSpy sent(screen.get(), &SupportScreen::replySent);
        // Enter twice while the first is on its way.
        TaskWatch<> first(screen->sendReply(QStringLiteral("  Still slow  ")));
        TaskWatch<> second(screen->sendReply(QStringLiteral("Still slow")));
        QVERIFY(runToCompletion(*clock, first, kDrive));
        // The second call ends without sending: it is dropped, not queued behind the first.
        QVERIFY(second.done());
        QCOMPARE(requests(kReply), 1);
        QCOMPARE(peer->requests().constLast().path, QStringLiteral("/v1/ticket/42"));
        QCOMPARE(JsonText::toQString(*JsonText::parse(peer->requests().constLast().body)),
                 QStringLiteral(R"({"response":"Still slow"})"));
        QCOMPARE(sent.count(), 1);
        // The last request was still the PUT, so the reply joined the conversation without waiting
        // for a poll.
        QCOMPARE(screen->messageCount(), 3);
        const QVariantMap mine = screen->messageModel()->get(2);
        QCOMPARE(mine.value(QStringLiteral("mine")).toBool(), true);
        QCOMPARE(mine.value(QStringLiteral("timeText")).toString(), t().justNow());
        // The list's copy now holds the messages as a list ending with it.
        const Json &listed = screen->ticketList()[std::size_t(rowOf(*screen, QStringLiteral("42")))];
        // The row from the model also indexes ticketList(), so both must keep the same order.
        QVERIFY(listed["responses"].is_array());
        QCOMPARE(listed["responses"].back()["txt"].get<std::string>(), std::string("Still slow"));

        // Here the screen still believes the ticket open and learns otherwise from the refusal,
        // yet shows the same message as for a ticket known to be closed.
        peer->setFault(QString::fromLatin1(kReply), envelopeFault(400, QStringLiteral("Ticket has been closed")));
        run(screen->sendReply(QStringLiteral("Hello?")));
        QCOMPARE(message(), t().ticketClosedOpenNew());
        QCOMPARE(sent.count(), 1);
        peer->setFault(QString::fromLatin1(kReply), envelopeFault(500, QString()));
        run(screen->sendReply(QStringLiteral("Hello?")));
        QCOMPARE(message(), t().somethingWentWrong());
        // Neither failed reply was added; the three are the two from the start and the one that
        // was sent.
        QCOMPARE(screen->messageCount(), 3);
        QVERIFY(!screen->isSending());
    }

    // Leaving the conversation, or the page, ends the poll.
    void thePollEndsWithTheConversation()
    {
        auto screen = openConversation();
        const int before = requests(kList);
        // Inside a conversation this goes back to the list and leaves the page alone; with none
        // open, as at the end of this test, it pops the page.
        screen->closeTicketOrPop();
        QVERIFY(!screen->inConversation());
        QVERIFY(moves.isEmpty());
        QCOMPARE(screen->ticketCount(), 2);
        // Long enough for six polls, had the timer kept running.
        tick(*screen, 60s);
        QCOMPARE(requests(kList), before);

        screen->openTicketAt(0);
        QVERIFY(screen->isPolling());
        // Destroyed while still polling. From here tick() cannot be used, as it asks the screen,
        // so the steps are spelled out.
        screen.reset();
        settleRequests();
        clock->advance(60s);
        settleRequests();
        QCOMPARE(requests(kList), before);

        auto again = makeScreen();
        again->closeTicketOrPop();
        QCOMPARE(moves, QStringList{QStringLiteral("pop")});
    }

    // Last: a request the backend never answers stays open until it stops.
    void aHangingLoadTimesOut()
    {
        seedTickets();
        auto screen = makeScreen();
        // A good load first, so that there are two cards for the time-out to leave in place.
        run(screen->loadTickets());
        peer->setFault(QString::fromLatin1(kList), PeerFault::hanging());
        TaskWatch<> load(screen->loadTickets());
        QVERIFY(runToCompletion(*clock, load, peers.driveOptions()));
        QCOMPARE(message(), QStringLiteral("Request timed out. Please try again."));
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->ticketCount(), 2);
    }

    // The 30 s limit ends the wait, not the request.
    void aHangingNewTicket()
    {
        auto screen = makeScreen();
        run(screen->loadTickets());
        peer->setFault(QString::fromLatin1(kCreate), PeerFault::hanging());
        pastEarlierTaps();
        // Taken before the submit: the answer the backend then holds back is
        // this drive's, and does not hold the clock.
        const DriveOptions drive = peers.driveOptions();
        TaskWatch<> submit(screen->submitTicket(QStringLiteral("Tokyo is slow"), QStringLiteral("Since Monday")));
        // Lets the POST reach the backend while the clock stands still, so the busy state can be
        // seen before the limit strikes.
        settleRequests();
        QVERIFY(screen->isSubmitting());
        QVERIFY(runToCompletion(*clock, submit, drive));
        QCOMPARE(message(), t().somethingWentWrong());
        QVERIFY(!screen->isSubmitting());
        // Reaching the limit must not send the ticket again, as the backend may still act on the
        // first request.
        QCOMPARE(requests(kCreate), 1);
    }
};

} // namespace tst_supportscreen_ns

LUMVAREN_TEST_MAIN(tst_supportscreen_ns::TestSupportScreen)
#include "tst_supportscreen.moc"
