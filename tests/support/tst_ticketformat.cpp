// How the support screens word a ticket: ages and dates, status chips, the
// device footer, the character counters, and the service's error texts
// turned into the user's sentences.
#include "applocalizations.h"
#include "testmain.h"
#include "ticketerrors.h"
#include "ticketformat.h"

#include <QTest>

namespace tst_ticketformat_ns {

using namespace std::chrono_literals;

namespace {

// Looks the texts up at the moment of the call, so an expected value comes out in whichever
// language is in use when a data slot builds its row.
AppLocalizations &t() { return *AppLocalizations::instance(); }

// A fixed noon in UTC, passed as the present to every formatting call, so no expected age depends
// on when the tests run.
const UtcTime kNow = UtcTime::fromUtcFields(2024, 3, 13, 12, 0, 0);

QString iso(UtcTime time) { return time.toIsoString(); }

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row.
// Expected sentences mostly come from AppLocalizations, so these tests pin which message is chosen
// and with what number, not its wording.
class TestTicketFormat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first data slot, so the rows are already built from English
    // texts.
    void initTestCase() { AppLocalizations::instance()->useLanguage(QStringLiteral("en")); }

    // The rows sit on both sides of each change of unit, then cover input that is no ordinary past
    // time.
    void ticketDate_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("expected");
        // The expected date is worked out in the machine's own zone. 192 h before kNow is 5 March
        // 12:00 UTC, which is already 6 March at UTC+12, so a fixed date would fail there.
        const QDate eightDaysBack = (kNow - 192h).toDateTime().toLocalTime().date();
        QTest::newRow("59 s") << iso(kNow - 59s) << t().justNow();
        QTest::newRow("60 s") << iso(kNow - 60s) << t().minutesAgo(1);
        QTest::newRow("3 h") << iso(kNow - 3h) << t().hoursAgo(3);
        // 191 h is 7 × 24 + 23, and the started eighth day is not counted.
        QTest::newRow("7 d 23 h") << iso(kNow - 191h) << t().daysAgo(7);
        // Day and month are not padded: 5 March 2024 reads 5/3/2024.
        QTest::newRow("8 d: the local date")
            << iso(kNow - 192h)
            << QStringLiteral("%1/%2/%3").arg(eightDaysBack.day()).arg(eightDaysBack.month()).arg(eightDaysBack.year());
        // A time ahead of the present, as from a clock that runs differently, must not give a
        // negative age.
        QTest::newRow("future") << iso(kNow + 2h) << t().justNow();
        // 09:00 read as UTC is three hours before kNow; read as local time it would be off by the
        // machine's zone offset.
        QTest::newRow("no zone is UTC") << QStringLiteral("2024-03-13T09:00:00") << t().hoursAgo(3);
        // Text that is no date is shown unchanged rather than dropped.
        QTest::newRow("unparsable") << QStringLiteral("last Tuesday") << QStringLiteral("last Tuesday");
        // An absent time is another case: messageTime() checks that std::nullopt gives no text at
        // all.
        QTest::newRow("empty is now") << QString() << t().justNow();
    }
    void ticketDate()
    {
        QFETCH(QString, time);
        QFETCH(QString, expected);
        QCOMPARE(TicketFormat::ticketDateText(time.isNull() ? QString(QLatin1String("")) : time, kNow), expected);
    }

    void messageTime()
    {
        // Messages count days at any distance; seven fraction digits read.
        QCOMPARE(TicketFormat::messageTimeText(iso(kNow - 400 * 24h), kNow), t().daysAgo(400));
        // The fraction puts this just under 24 hours before kNow, hence 23 hours; losing it would
        // make the age a full day.
        QCOMPARE(TicketFormat::messageTimeText(QStringLiteral("2024-03-12T12:00:00.1234567"), kNow), t().hoursAgo(23));
        QCOMPARE(TicketFormat::messageTimeText(iso(kNow - 23h - 59min), kNow), t().hoursAgo(23));
        QCOMPARE(TicketFormat::messageTimeText(std::nullopt, kNow), QString());
        QCOMPARE(TicketFormat::ticketDateText(std::nullopt, kNow), QString());
    }

    // Known states match in any letter case. Anything else keeps its own text in capitals, with
    // the grey colour and the question icon, so a new state from the service still shows.
    void status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("icon");
        QTest::newRow("open") << "open" << t().statusOpen() << "#4caf50" << "circleDot";
        QTest::newRow("responded") << "Admin_Responded" << t().statusResponded() << "#2196f3" << "headset";
        QTest::newRow("pending") << "user_responded" << t().statusPending() << "#ff9800" << "hourglass";
        QTest::newRow("Closed") << "Closed" << t().statusClosed() << "#e53935" << "close";
        QTest::newRow("unknown") << "unknown" << "UNKNOWN" << "#9e9e9e" << "question";
        QTest::newRow("on_hold") << "on_hold" << "ON_HOLD" << "#9e9e9e" << "question";
    }
    void status()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QString, color);
        QFETCH(QString, icon);
        QCOMPARE(TicketFormat::statusLabel(status), label);
        // QColor::name() gives lower-case #rrggbb, so the colours in the table must be written
        // that way.
        QCOMPARE(TicketFormat::statusColor(status).name(), color);
        QCOMPARE(TicketFormat::statusIcon(status), icon);
    }

    // The footer goes, together with the blank line before it, only when its Device line ends the
    // text. With anything after it the whole text must come back unchanged.
    void deviceFooter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("at the end") << "Help\n\n---\nDevice: Windows 11 (x64)" << "Help";
        QTest::newRow("followed by a line") << "Help\n\n---\nDevice: Win\nmore" << "Help\n\n---\nDevice: Win\nmore";
        QTest::newRow("in the middle") << "A\n\n---\nDevice: Win\n\nB" << "A\n\n---\nDevice: Win\n\nB";
        // Even one closing line break counts as something after the footer. A regular expression
        // ending in a plain $ would match before that break and fail this row.
        QTest::newRow("followed by a line break") << "Help\n\n---\nDevice: Win\n" << "Help\n\n---\nDevice: Win\n";
        QTest::newRow("none") << "Just text" << "Just text";
    }
    void deviceFooter()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TicketFormat::stripDeviceFooter(text), shown);
    }

    void counters_data()
    {
        using TicketFormat::CounterLevel;
        using TicketFormat::Field;
        // The enums travel through the table as int, and counters() casts the field back.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("level");
        // Streams the values in the order of the columns above; Qt Test checks each value's type
        // against its column at run time.
        const auto row = [](const char *name, Field f, int n, bool visible, CounterLevel level) {
            QTest::newRow(name) << int(f) << n << visible << int(level);
        };
        // The subject turns orange at 81 and is still orange at 100, with no red step tested.
        row("subject 0", Field::Subject, 0, true, CounterLevel::Muted);
        row("subject 80", Field::Subject, 80, true, CounterLevel::Muted);
        row("subject 81", Field::Subject, 81, true, CounterLevel::Orange);
        row("subject 100", Field::Subject, 100, true, CounterLevel::Orange);
        // The last length of one level stands next to the first of the next: 900 and 901, then 950
        // and 951.
        row("message 900", Field::Message, 900, true, CounterLevel::Muted);
        row("message 901", Field::Message, 901, true, CounterLevel::Orange);
        row("message 950", Field::Message, 950, true, CounterLevel::Orange);
        row("message 951", Field::Message, 951, true, CounterLevel::Red);
        // An empty reply hides its counter, while an empty subject shows one.
        row("reply empty", Field::Reply, 0, false, CounterLevel::Muted);
        row("reply 450", Field::Reply, 450, true, CounterLevel::Muted);
        row("reply 451", Field::Reply, 451, true, CounterLevel::Orange);
        row("reply 480", Field::Reply, 480, true, CounterLevel::Orange);
        row("reply 481", Field::Reply, 481, true, CounterLevel::Red);
    }
    void counters()
    {
        QFETCH(int, field);
        QFETCH(int, length);
        QFETCH(bool, visible);
        QFETCH(int, level);
        const auto f = TicketFormat::Field(field);
        const TicketFormat::Counter c = TicketFormat::charCounter(f, length);
        QCOMPARE(c.visible, visible);
        QCOMPARE(int(c.level), level);
        // The text is compared for hidden counters too. The limit comes from limitOf(), so this
        // checks the form length/limit and not the limit itself.
        QCOMPARE(c.text, QString::number(length) + u'/' + QString::number(TicketFormat::limitOf(f)));
    }

    // Wait and limit messages are recognised by their words; other texts reach the user only after
    // an error prefix is taken off.
    void submitErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wait 3 minutes") << "TooManyRequests: Please wait 3 minutes" << t().waitMinutesBeforeMessage(3);
        // The text names both a daily limit and a number of minutes, and the daily limit must win.
        QTest::newRow("daily limit, minutes too")
            << "You can only create one ticket per day. Please try again tomorrow. Wait 5 minutes." << t().oneTicketPerDay();
        QTest::newRow("wait without a number") << "Wait a minute" << t().pleaseWait();
        QTest::newRow("capitals") << "Please wait 10 MINUTES" << t().waitMinutesBeforeMessage(10);
        QTest::newRow("one prefix") << "BadRequest: Subject must be between 5 and 100 characters"
                                    << "Subject must be between 5 and 100 characters";
        // Error and BadRequest are removed, but content: stays although it has the form of a third
        // prefix.
        QTest::newRow("two prefixes at most") << "Error: BadRequest: content: too long" << "content: too long";
        // Without a prefix even a readable sentence is replaced by the general one.
        QTest::newRow("no prefix") << "Content must be at least 10 characters" << t().somethingWentWrong();
        // Nothing is left after the prefix, so the general sentence stands in for an empty
        // message.
        QTest::newRow("only a prefix") << "BadRequest: " << t().somethingWentWrong();
        QTest::newRow("time-out") << "Request timed out. Please try again." << t().somethingWentWrong();
        QTest::newRow("server text") << "Support request failed" << t().somethingWentWrong();
    }
    void submitErrors()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QCOMPARE(TicketErrors::submitErrorMessage(error), shown);
    }

    void replyErrors()
    {
        QCOMPARE(TicketErrors::replyErrorMessage(QStringLiteral("Ticket has been closed")), t().ticketClosedOpenNew());
        QCOMPARE(TicketErrors::replyErrorMessage(QStringLiteral("Unknown error")), t().somethingWentWrong());
        QCOMPARE(TicketErrors::replyErrorMessage(std::nullopt), t().somethingWentWrong());
        QCOMPARE(TicketErrors::replyErrorMessage(QStringLiteral("TooManyRequests: wait 2 minutes")),
                 t().waitMinutesBeforeMessage(2));
        // The number is the message's argument in every language.
        AppLocalizations::instance()->useLanguage(QStringLiteral("de"));
        // Only the digit is looked for, so the German wording may change freely.
        QVERIFY(TicketErrors::rateLimitMessage(QStringLiteral("wait 7 minutes")).contains(u'7'));
        // The language belongs to the shared instance and would otherwise stay German after this
        // slot.
        AppLocalizations::instance()->useLanguage(QStringLiteral("en"));
    }
};

} // namespace tst_ticketformat_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_ticketformat_ns::TestTicketFormat)
#include "tst_ticketformat.moc"
