/*
 * Checks how DateHelpers turns server texts and Qt date-times into UtcTime, and how expiry and
 * elapsed time follow from that. A table of texts goes through the optional, the throwing and the
 * QVariant reader, which must agree on what is valid and on the result to the microsecond. The
 * tests that depend on the present time create a FakeClock first, and the functions under test
 * take their "now" from it without being handed it. Further tests cover the single log line for an
 * unreadable expiry, QDateTime values with and without a zone, the range limits and the ISO text
 * form.
 */
#include "datehelpers.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "testmain.h"

#include <QTest>

#include <ctime>

namespace tst_datehelpers_ns {

using namespace DateHelpers;
using namespace std::chrono_literals;

namespace {
UtcTime utc(int y, int mo, int d, int h, int mi, int s = 0, int us = 0)
{
    return UtcTime::fromUtcFields(y, mo, d, h, mi, s, us);
}
} // namespace

class TestDateHelpers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs serverTimes() once for each row added here and hands over the columns by name,
    // so the names and types below must match the QFETCH lines there. Rows that must be refused
    // carry 0 as a filler, which is not compared.
    void serverTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("micros");
        // Counts from midnight UTC on 14 March 2026 and takes negative parts too, so a result may
        // fall on the day before.
        const auto at = [](int h, int mi, int s = 0, int us = 0) {
            return qint64((utc(2026, 3, 14, 0, 0) + std::chrono::hours(h) + std::chrono::minutes(mi)
                           + std::chrono::seconds(s) + std::chrono::microseconds(us)).microsecondsSinceEpoch());
        };
        QTest::newRow("no zone is UTC") << "2026-03-14T10:00:00" << true << at(10, 0);
        QTest::newRow("Z") << "2026-03-14T10:00:00Z" << true << at(10, 0);
        QTest::newRow("lower-case z") << "2026-03-14T10:00:00z" << true << at(10, 0);
        // An offset says how far the written time is ahead of UTC, so it is subtracted: 10:00 at
        // +02:00 is 08:00 UTC, and 10:00 at -0530 in the next row is 15:30 UTC.
        QTest::newRow("offset ahead") << "2026-03-14T10:00:00+02:00" << true << at(8, 0);
        QTest::newRow("offset behind, no colon") << "2026-03-14T10:00:00-0530" << true << at(15, 30);
        QTest::newRow("offset hours only") << "2026-03-14T10:00:00+01" << true << at(9, 0);
        QTest::newRow("microseconds") << "2026-03-14T10:00:00.123456Z" << true << at(10, 0, 0, 123456);
        QTest::newRow("milliseconds") << "2026-03-14T10:00:00.5" << true << at(10, 0, 0, 500000);
        // Digits after the sixth are dropped, not rounded: .123456789 gives 123456 microseconds,
        // where rounding would give 123457.
        QTest::newRow("nanoseconds cut") << "2026-03-14T10:00:00.123456789Z" << true << at(10, 0, 0, 123456);
        QTest::newRow("blank separator") << "2026-03-14 10:00:00" << true << at(10, 0);
        QTest::newRow("no seconds") << "2026-03-14T10:07" << true << at(10, 7);
        QTest::newRow("date only") << "2026-03-14" << true << at(0, 0);
        QTest::newRow("basic format") << "20260314T100000Z" << true << at(10, 0);
        QTest::newRow("day after offset crosses midnight") << "2026-03-14T23:30:00-01:00" << true
                                                           << qint64(utc(2026, 3, 15, 0, 30).microsecondsSinceEpoch());
        // The leap year rows cover the whole Gregorian rule: 2028 divides by 4 and 2000 by 400, so
        // both have a 29 February. 2100 and 1900 divide by 100 but not by 400, so theirs is
        // refused.
        QTest::newRow("leap day") << "2028-02-29T00:00:00Z" << true << qint64(utc(2028, 2, 29, 0, 0).microsecondsSinceEpoch());
        QTest::newRow("leap day of a 400th year") << "2000-02-29T12:00:00Z" << true
                                                  << qint64(utc(2000, 2, 29, 12, 0).microsecondsSinceEpoch());
        QTest::newRow("no leap day") << "2026-02-29T00:00:00Z" << false << qint64(0);
        QTest::newRow("no leap day in a century") << "2100-02-29T00:00:00Z" << false << qint64(0);
        QTest::newRow("no leap day in 1900") << "1900-02-29" << false << qint64(0);
        QTest::newRow("April 31") << "2026-04-31" << false << qint64(0);
        QTest::newRow("two designators") << "2026-03-14T10:00:00ZZ" << false << qint64(0);
        QTest::newRow("month 13") << "2026-13-01T00:00:00" << false << qint64(0);
        QTest::newRow("not a date") << "yesterday" << false << qint64(0);
        QTest::newRow("trailing text") << "2026-03-14T10:00:00 UTC" << false << qint64(0);

        // What RFC 3339 and ISO 8601 allow beyond the everyday form.
        const auto y2100 = qint64(utc(2100, 1, 1, 0, 0).microsecondsSinceEpoch());
        QTest::newRow("leap second reads as the next second") << "2099-12-31T23:59:60Z" << true << y2100;
        QTest::newRow("leap second with a fraction") << "2099-12-31T23:59:60.5Z" << true << y2100 + 500000;
        // Whether second 60 is allowed depends on the UTC time, not the written one: 01:59:60 at
        // +02:00 is 23:59:60 UTC on 31 December, so it reads as midnight. The row after this has
        // second 60 at 12:59 UTC and is refused.
        QTest::newRow("leap second at an offset") << "2100-01-01T01:59:60+02:00" << true << y2100;
        QTest::newRow("leap second mid-day") << "2099-12-31T12:59:60Z" << false << qint64(0);
        QTest::newRow("second 61") << "2099-12-31T23:59:61Z" << false << qint64(0);
        // Hour 24 is accepted only as the exact end of a day. A zero fraction still passes, but
        // one second, thirty minutes or half a second more makes the text invalid.
        QTest::newRow("24:00 is the next day") << "2099-12-31T24:00:00Z" << true << y2100;
        QTest::newRow("24:00 without seconds") << "2099-12-31T24:00" << true << y2100;
        QTest::newRow("24:00 with a zero fraction") << "2099-12-31T24:00:00.000Z" << true << y2100;
        QTest::newRow("24:00:01") << "2026-03-14T24:00:01" << false << qint64(0);
        QTest::newRow("24:30") << "2026-03-14T24:30" << false << qint64(0);
        QTest::newRow("24:00:00.5") << "2026-03-14T24:00:00.5" << false << qint64(0);
        QTest::newRow("hour 25") << "2026-03-14T25:00:00" << false << qint64(0);
        QTest::newRow("date with Z") << "2099-12-31Z" << true << qint64(utc(2099, 12, 31, 0, 0).microsecondsSinceEpoch());
        // A date with an offset means midnight at that offset. Midnight of the 31st at +02:00 is
        // 22:00 UTC on the 30th, and at -05:00 it is 05:00 UTC on the 31st.
        QTest::newRow("date with an offset") << "2099-12-31+02:00" << true
                                             << qint64(utc(2099, 12, 30, 22, 0).microsecondsSinceEpoch());
        QTest::newRow("date with a negative offset") << "2099-12-31-05:00" << true
                                                     << qint64(utc(2099, 12, 31, 5, 0).microsecondsSinceEpoch());
        // Offsets stay within a day.
        QTest::newRow("offset +24:00") << "2026-03-14T10:00:00+24:00" << false << qint64(0);
        QTest::newRow("offset -24:00") << "2026-03-14T10:00:00-24:00" << false << qint64(0);
        QTest::newRow("offset +23:60") << "2026-03-14T10:00:00+23:60" << false << qint64(0);
        // The largest offset accepted here: 10:00 less 23:59 is minus 13:59 from midnight, which
        // is 10:01 on 13 March.
        QTest::newRow("offset +23:59") << "2026-03-14T10:00:00+23:59" << true << at(-13, -59);
        QTest::newRow("date with offset +24") << "2026-03-14+24" << false << qint64(0);
    }
    void serverTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, micros);
        // The optional reader sets the standard for the other two: they must give the same time
        // for a valid text, and an exception or an empty result for a refused one.
        const auto parsed = tryParseServerTime(text);
        QCOMPARE(parsed.has_value(), ok);
        if (ok) {
            QCOMPARE(qint64(parsed->microsecondsSinceEpoch()), micros);
            QCOMPARE(parseServerTime(text), *parsed);
            QCOMPARE(parseAsUtc(text).value(), *parsed);
        } else {
            QVERIFY_THROWS_EXCEPTION(DateFormatError, parseServerTime(text));
            QVERIFY(!parseAsUtc(text));
        }
    }

    void emptyAndAbsent()
    {
        // The odd 17 microseconds show that the present time comes back in full; a result cut to
        // milliseconds would not match.
        FakeClock clock(utc(2026, 5, 1, 9, 0, 0, 17));
        QCOMPARE(parseServerTime(QString()), clock.wallNow());
        QCOMPARE(parseServerTime(std::nullopt), clock.wallNow());
        // Only parseServerTime falls back to the present time. The other two readers report
        // missing input as absent, so a caller can tell it from a real time.
        QVERIFY(!tryParseServerTime(QString()));
        QVERIFY(!tryParseServerTime(std::nullopt));
        QVERIFY(!parseAsUtc(QVariant()));
        QVERIFY(!parseAsUtc(QString()));
        QVERIFY(!parseAsUtc(42)); // "42" is no date
    }

    void expiry()
    {
        FakeClock clock(utc(2026, 5, 1, 9, 0, 0, 500));
        QVERIFY(isExpiredAt(QString()));
        QVERIFY(!isExpiredAt(QStringLiteral("2026-05-01T09:00:00.000500Z"))); // the same microsecond
        // The comparison is strict: with the clock at 500 microseconds past the second, a time of
        // 500 is still valid and 499 has expired.
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T09:00:00.000499Z")));
        // Offsets count here as well: 11:00:01 at +02:00 is 09:00:01 UTC, one second ahead of the
        // clock, and 10:59:59 in the next line is one second behind it.
        QVERIFY(!isExpiredAt(QStringLiteral("2026-05-01T11:00:01+02:00")));
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T10:59:59+02:00")));
        QVERIFY(isExpiredAt(QStringLiteral("garbage"))); // unreadable counts as expired
        // Valid forms that once failed to parse and so read as expired.
        for (const char *later : {"2099-12-31T23:59:60Z", "2099-12-31T24:00:00Z", "2099-12-31Z", "2099-12-31+02:00"})
            QVERIFY2(!isExpiredAt(QString::fromLatin1(later)), later);
        // The text that was still valid above expires once the clock has moved, so its answer must
        // not be remembered from the first check.
        clock.advance(1ms);
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T09:00:00.000500Z")));
    }

    // An unreadable text is logged once, however often it is checked.
    void unreadableExpiryIsLoggedOnce()
    {
        FakeClock clock;
        LogCapture log;
        // Six checks of two texts must leave two lines, in the order the texts were first seen. No
        // other test in this class checks these texts for expiry, so their one line cannot have
        // been used up before; keep it so when adding tests.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(isExpiredAt(QStringLiteral("2026-02-30T00:00:00Z")));
            QVERIFY(isExpiredAt(QStringLiteral("soon")));
        }
        const QStringList lines = log.lines(QStringLiteral("lumvaren.foundation"));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).contains(QLatin1String("\"2026-02-30T00:00:00Z\"")));
        QVERIFY(lines.at(0).contains(QLatin1String("expired")));
        QVERIFY(lines.at(1).contains(QLatin1String("\"soon\"")));
        QVERIFY(isExpiredAt(QString())); // empty is expired without a word
        QCOMPARE(log.lines(QStringLiteral("lumvaren.foundation")).size(), 2);
    }

    void timeSinceIsSigned()
    {
        FakeClock clock(utc(2026, 5, 1, 9, 0));
        // The result is now minus the given time: 09:00 less 08:59 is 60 seconds, and a time two
        // seconds ahead gives minus two.
        QCOMPARE(timeSince(utc(2026, 5, 1, 8, 59)), std::chrono::microseconds(60s));
        QCOMPARE(timeSince(utc(2026, 5, 1, 9, 0, 2)), std::chrono::microseconds(-2s));
    }

    // Values that already are date-times: one without a zone means UTC.
    void parseAsUtcDateTimes()
    {
        // Qt::LocalTime counts as having no zone, so the fields 10:00 are taken as UTC whatever
        // zone the machine is in. The offset of 7200 seconds below is a real zone and moves 10:00
        // to 08:00.
        const QDateTime local(QDate(2026, 3, 14), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(parseAsUtc(local).value(), utc(2026, 3, 14, 10, 0));
        const QDateTime offset(QDate(2026, 3, 14), QTime(10, 0), Qt::OffsetFromUTC, 7200);
        QCOMPARE(parseAsUtc(offset).value(), utc(2026, 3, 14, 8, 0));
        QVERIFY(!parseAsUtc(QDateTime()));
    }

    // A zone-less time the local zone skips (the hour clocks jump over in
    // spring) still names fields read as UTC.
    void parseAsUtcInADaylightSavingGap()
    {
        const QByteArray oldTz = qgetenv("TZ");
        // In Berlin the clocks go from 02:00 straight to 03:00 on 29 March 2026, so 02:30 does not
        // exist there. The tzset() call makes the C library take up the changed variable.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        const QDateTime gap(QDate(2026, 3, 29), QTime(2, 30), Qt::LocalTime);
        const auto read = parseAsUtc(gap);
        // The zone is put back before the comparison, because a failing QCOMPARE leaves the
        // function and later tests would then run in Berlin time. A null value means TZ was not
        // set at all, which differs from set but empty.
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
        QCOMPARE(read.value(), utc(2026, 3, 29, 2, 30));
    }

    // Values beyond the years a time stamp can hold are absent, never wrapped.
    void parseAsUtcRange()
    {
        // A signed 64-bit count of microseconds reaches about 292,000 years to either side of
        // 1970, so the years 300000 and -300000 do not fit.
        QVERIFY(!parseAsUtc(QDateTime(QDate(300000, 1, 1), QTime(0, 0), Qt::UTC)));
        QVERIFY(!parseAsUtc(QDateTime(QDate(300000, 1, 1), QTime(0, 0), Qt::LocalTime)));
        QVERIFY(!parseAsUtc(QDateTime(QDate(-300000, 1, 1), QTime(0, 0), Qt::OffsetFromUTC, 3600)));
        QCOMPARE(parseAsUtc(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)).value(),
                 utc(9999, 12, 31, 23, 59, 59, 999000));
        QCOMPARE(parseAsUtc(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)).value(), utc(1, 1, 1, 0, 0));
    }

    void isoText()
    {
        QCOMPARE(utc(2026, 3, 14, 10, 0, 5, 42).toIsoString(), QStringLiteral("2026-03-14T10:00:05.000042Z"));
        // One microsecond before the epoch belongs to the previous second. The split into fields
        // must round down, since rounding towards zero would leave a negative fraction.
        QCOMPARE(UtcTime::fromMicroseconds(-1).toIsoString(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
    }
};

} // namespace tst_datehelpers_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_datehelpers_ns::TestDateHelpers)
#include "tst_datehelpers.moc"
