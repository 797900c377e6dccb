/*
 * Checks the record of startup marks: the line written for a mark, the time and detail kept under
 * its label, and what begin() resets. The record belongs to the process and not to a test object,
 * so marks outlive the test that made them; the later tests that mark call begin() first to start
 * clean. A FakeClock moves time by exact amounts, and a LogCapture collects the lines written
 * after it was created.
 */
#include "fakeclock.h"
#include "logcapture.h"
#include "startuptrace.h"
#include "testmain.h"

#include <QTest>

namespace tst_startuptrace_ns {

class TestStartupTrace : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        // A separate column is needed because an empty detail is not the same as none: the empty
        // one is still written, as a pair of brackets with nothing between them.
        QTest::addColumn<bool>("hasDetail");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("line");
        QTest::newRow("no detail") << qint64(0) << "main()" << false << "" << "+0 ms  main()";
        QTest::newRow("detail") << qint64(412) << "first request sent" << true
                                << "GET api.test/v1/user" << "+412 ms  first request sent  (GET api.test/v1/user)";
        QTest::newRow("empty detail") << qint64(7) << "first response" << true << ""
                                      << "+7 ms  first response  ()";
    }
    void lineFormat()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        QFETCH(bool, hasDetail);
        QFETCH(QString, detail);
        QFETCH(QString, line);
        QCOMPARE(StartupTrace::formatLine(ms, label, hasDetail ? std::optional(detail) : std::nullopt), line);
    }

    // A mark before begin() starts the stopwatch itself; begin() then clears
    // everything and marks "main()". This must stay the first test that
    // marks: nothing before it may have started the stopwatch.
    void markBeforeBeginAndBegin()
    {
        FakeClock clock;
        clock.advance(std::chrono::milliseconds(700)); // the stopwatch starts at the mark, not at zero
        LogCapture log;
        StartupTrace::mark(QStringLiteral("early"));
        QCOMPARE(StartupTrace::elapsedOf(QStringLiteral("early")).value(), 0);
        // These 250 ms would show up in the "main()" line if begin() kept the running stopwatch.
        // It must read +0 ms, since begin() starts the count afresh.
        clock.advance(std::chrono::milliseconds(250));
        StartupTrace::begin();
        QVERIFY(!StartupTrace::elapsedOf(QStringLiteral("early")));
        QVERIFY(StartupTrace::elapsedOf(QStringLiteral("main()")).has_value());
        const QStringList lines = log.lines(QStringLiteral("StartupTrace"));
        // Clearing the record does not take back what was logged, so the "early" line is still
        // there next to the new one.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines, (QStringList{QStringLiteral("+0 ms  early"), QStringLiteral("+0 ms  main()")}));
    }

    // begin() forgets the details of earlier marks along with their times.
    void beginClearsDetails()
    {
        FakeClock clock;
        StartupTrace::begin();
        StartupTrace::mark(QStringLiteral("first request sent"), QStringLiteral("GET api.test/v1/user"));
        StartupTrace::begin();
        // The capture starts after the second begin(), which leaves its "main()" line out. The one
        // line expected must carry no trace of the request detail given before.
        LogCapture log;
        StartupTrace::mark(QStringLiteral("first request sent"));
        QVERIFY(!StartupTrace::detailOf(QStringLiteral("first request sent")));
        QCOMPARE(log.lines(QStringLiteral("StartupTrace")), QStringList{QStringLiteral("+0 ms  first request sent")});
    }

    void firstMarkWins()
    {
        FakeClock clock;
        StartupTrace::begin();
        clock.advance(std::chrono::milliseconds(40));
        LogCapture log;
        StartupTrace::mark(QStringLiteral("first response"), QStringLiteral("HTTP 200"));
        const auto first = StartupTrace::elapsedOf(QStringLiteral("first response"));
        QCOMPARE(*first, 40);
        // The clock now stands at 60 ms after begin(). The two repeated marks, one with another
        // detail and one with none, must leave both the 40 ms and "HTTP 200" as they were and
        // write no second line.
        clock.advance(std::chrono::milliseconds(20));
        StartupTrace::mark(QStringLiteral("first response"), QStringLiteral("HTTP 500"));
        StartupTrace::mark(QStringLiteral("first response"));
        QCOMPARE(StartupTrace::elapsedOf(QStringLiteral("first response")), first);
        QCOMPARE(StartupTrace::detailOf(QStringLiteral("first response")).value(), QStringLiteral("HTTP 200"));
        QCOMPARE(log.lines(QStringLiteral("StartupTrace")),
                 QStringList{QStringLiteral("+%1 ms  first response  (HTTP 200)").arg(*first)});
    }

    void measuresFromBegin()
    {
        FakeClock clock;
        clock.advance(std::chrono::milliseconds(5000)); // time before begin() does not count
        StartupTrace::begin();
        // The clock has moved 6234 ms in all, but only the 1234 ms after begin() may be counted.
        clock.advance(std::chrono::milliseconds(1234));
        StartupTrace::mark(QStringLiteral("storage ready"));
        QCOMPARE(StartupTrace::elapsedOf(QStringLiteral("storage ready")).value(), 1234);
        QVERIFY(!StartupTrace::detailOf(QStringLiteral("storage ready")));
    }
};

} // namespace tst_startuptrace_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_startuptrace_ns::TestStartupTrace)
#include "tst_startuptrace.moc"
