// The unread rule of support tickets: which ticket has a reply the user has
// not seen, read from the ticket maps and the last-seen map.
#include "json.h"
#include "testmain.h"
#include "ticketunread.h"

#include <QTest>

namespace tst_ticketunread_ns {

namespace {

// Runs literal JSON tickets through the TicketUnread functions, with no session or backend behind
// them. Each row of the table gives a ticket, a last-seen time for ticket 42 and the expected
// answer, and the test asks about the ticket alone and then about a list that holds it, so both
// have to agree. A second test covers the latest reply's time, the id as text, and input that is
// no list. The parse result is dereferenced unchecked, so every literal here must be valid JSON.
Json ticketOf(const char *text)
{
    return *JsonText::parse(QByteArray(text));
}

} // namespace

class TestTicketUnread : public QObject
{
    Q_OBJECT

private slots:
    void unread_data()
    {
        QTest::addColumn<QByteArray>("ticket");
        QTest::addColumn<QString>("seen"); // the last-seen time of ticket 42; "-" for none
        QTest::addColumn<bool>("unread");

        const QByteArray reply =
            R"({"id":42,"status":"Admin_Responded","responses":[{"from":"support","time":"2026-03-01T10:00:00.000005"}]})";
        QTest::newRow("admin_responded in any case, never seen") << reply << "-" << true;
        // Equal times count as seen, and a reply time without a zone is taken as UTC:
        // 10:00:00.000005 matches 10:00:00.000005Z.
        QTest::newRow("seen at the reply's time") << reply << "2026-03-01T10:00:00.000005Z" << false;
        // Times cut to milliseconds would both be 10:00:00.000 here and the reply would wrongly
        // pass as seen.
        QTest::newRow("seen one microsecond earlier") << reply << "2026-03-01T10:00:00.000004Z" << true;
        QTest::newRow("seen later") << reply << "2026-03-01T11:00:00Z" << false;
        QTest::newRow("an unreadable seen time") << reply << "yesterday" << true;
        QTest::newRow("seen time with an offset (10:00 at +10:00 is 00:00 UTC)")
            << reply << "2026-03-01T10:00:00+10:00" << true;
        // 20:00 at +10:00 is 10:00 UTC, exactly the seen time. Without the offset the reply would
        // look ten hours newer.
        QTest::newRow("reply time with an offset")
            << QByteArray(R"({"id":42,"status":"admin_responded","responses":[{"from":"agent","time":"2026-03-01T20:00:00+10:00"}]})")
            << "2026-03-01T10:00:00Z" << false;
        QTest::newRow("other statuses never")
            << QByteArray(R"({"id":42,"status":"open","responses":[{"from":"support","time":"2026-03-01T10:00:00"}]})")
            << "-" << false;
        QTest::newRow("no status never") << QByteArray(R"({"id":42,"responses":[]})") << "-" << false;
        QTest::newRow("no id never")
            << QByteArray(R"({"status":"admin_responded","responses":[{"from":"support","time":"2026-03-01T10:00:00"}]})")
            << "-" << false;
        // With no seen time the status alone decides. Once there is one, a ticket without a
        // readable support reply is not unread.
        QTest::newRow("never seen, no reply that reads: still unread")
            << QByteArray(R"({"id":42,"status":"admin_responded","responses":"not json"})") << "-" << true;
        QTest::newRow("\"USER\" is the user, so no reply")
            << QByteArray(R"({"id":42,"status":"admin_responded","responses":[{"from":"USER","time":"2026-03-02T10:00:00"}]})")
            << "2026-03-01T10:00:00Z" << false;
        QTest::newRow("a message without from is the user's")
            << QByteArray(R"({"id":42,"status":"admin_responded","responses":[{"time":"2026-03-02T10:00:00"}]})")
            << "2026-03-01T10:00:00Z" << false;
        // Three tolerances at once: the id is text, the list is text, and the 7 in it is no
        // message and is skipped.
        QTest::newRow("responses as JSON text count like the list")
            << QByteArray("{\"id\":\"42\",\"status\":\"admin_responded\",\"responses\":"
                          "\"[{\\\"from\\\":\\\"support\\\",\\\"time\\\":\\\"2026-03-02T10:00:00\\\"}, 7]\"}")
            << "2026-03-01T10:00:00Z" << true;
        QTest::newRow("a JSON object as text gives no responses")
            << QByteArray("{\"id\":42,\"status\":\"admin_responded\",\"responses\":\"{\\\"from\\\":\\\"support\\\"}\"}")
            << "2026-03-01T10:00:00Z" << false;
        // The seen time, 2 March, lies between the replies of 3 and 1 March, so taking the last
        // entry instead of the newest would answer false.
        QTest::newRow("the newest of several replies, an unreadable one ignored")
            << QByteArray(R"({"id":42,"status":"admin_responded","responses":[
                 {"from":"support","time":"2026-03-03T10:00:00"},{"from":"support","time":"garbage"},
                 {"from":"support","time":"2026-03-01T10:00:00"}]})")
            << "2026-03-02T10:00:00Z" << true;
    }
    void unread()
    {
        QFETCH(QByteArray, ticket);
        QFETCH(QString, seen);
        QFETCH(bool, unread);
        QHash<QString, QString> lastSeen;
        // No entry at all is a different case from an entry that cannot be read, so "-" inserts
        // nothing.
        if (seen != u"-")
            lastSeen.insert(QStringLiteral("42"), seen);
        const Json t = ticketOf(ticket.constData());
        QCOMPARE(TicketUnread::hasUnreadAdminReply(t, lastSeen), unread);
        // The list answers for its tickets.
        Json list = Json::array({ticketOf(R"({"id":7,"status":"open"})"), t});
        // Ticket 7 is open and never unread, so the list's answer depends on the second ticket.
        QCOMPARE(TicketUnread::hasUnreadSupportReplies(list, lastSeen), unread);
    }

    void latestReplyAndList()
    {
        // The user's later message of 5 March must not count, and the seventh decimal is cut, not
        // rounded: .1234567 becomes .123456.
        const Json t = ticketOf(R"({"id":3,"responses":[{"from":"support","time":"2026-03-01T10:00:00.1234567"},
                                                        {"from":"user","time":"2026-03-05T10:00:00"}]})");
        QCOMPARE(TicketUnread::latestAdminReplyTime(t)->toIsoString(), QStringLiteral("2026-03-01T10:00:00.123456Z"));
        QVERIFY(!TicketUnread::latestAdminReplyTime(ticketOf(R"({"id":3,"responses":""})")));
        QCOMPARE(TicketUnread::ticketIdText(t), QStringLiteral("3"));
        QCOMPARE(TicketUnread::ticketIdText(ticketOf(R"({"subject":"x"})")), QString());
        QVERIFY(!TicketUnread::hasUnreadSupportReplies(std::nullopt, {}));
        QVERIFY(!TicketUnread::hasUnreadSupportReplies(Json::array(), {}));
        // This ticket would be unread by itself, but a bare object is not a list.
        QVERIFY(!TicketUnread::hasUnreadSupportReplies(ticketOf(R"({"id":1,"status":"admin_responded"})"), {}));
    }
};

} // namespace tst_ticketunread_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_ticketunread_ns::TestTicketUnread)
#include "tst_ticketunread.moc"
