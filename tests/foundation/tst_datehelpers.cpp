#include "datehelpers.h"
#include "fakeclock.h"

#include <QTest>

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
    void serverTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("micros");
        const auto at = [](int h, int mi, int s = 0, int us = 0) {
            return qint64(utc(2026, 3, 14, h, mi, s, us).microsecondsSinceEpoch());
        };
        QTest::newRow("no zone is UTC") << "2026-03-14T10:00:00" << true << at(10, 0);
        QTest::newRow("Z") << "2026-03-14T10:00:00Z" << true << at(10, 0);
        QTest::newRow("lower-case z") << "2026-03-14T10:00:00z" << true << at(10, 0);
        QTest::newRow("offset ahead") << "2026-03-14T10:00:00+02:00" << true << at(8, 0);
        QTest::newRow("offset behind, no colon") << "2026-03-14T10:00:00-0530" << true << at(15, 30);
        QTest::newRow("offset hours only") << "2026-03-14T10:00:00+01" << true << at(9, 0);
        QTest::newRow("microseconds") << "2026-03-14T10:00:00.123456Z" << true << at(10, 0, 0, 123456);
        QTest::newRow("milliseconds") << "2026-03-14T10:00:00.5" << true << at(10, 0, 0, 500000);
        QTest::newRow("nanoseconds cut") << "2026-03-14T10:00:00.123456789Z" << true << at(10, 0, 0, 123456);
        QTest::newRow("blank separator") << "2026-03-14 10:00:00" << true << at(10, 0);
        QTest::newRow("no seconds") << "2026-03-14T10:07" << true << at(10, 7);
        QTest::newRow("date only") << "2026-03-14" << true << at(0, 0);
        QTest::newRow("basic format") << "20260314T100000Z" << true << at(10, 0);
        QTest::newRow("day after offset crosses midnight") << "2026-03-14T23:30:00-01:00" << true
                                                           << qint64(utc(2026, 3, 15, 0, 30).microsecondsSinceEpoch());
        QTest::newRow("leap day") << "2028-02-29T00:00:00Z" << true << qint64(utc(2028, 2, 29, 0, 0).microsecondsSinceEpoch());
        QTest::newRow("no leap day") << "2026-02-29T00:00:00Z" << false << qint64(0);
        QTest::newRow("two designators") << "2026-03-14T10:00:00ZZ" << false << qint64(0);
        QTest::newRow("hour 24") << "2026-03-14T24:00:00" << false << qint64(0);
        QTest::newRow("month 13") << "2026-13-01T00:00:00" << false << qint64(0);
        QTest::newRow("not a date") << "yesterday" << false << qint64(0);
        QTest::newRow("trailing text") << "2026-03-14T10:00:00 UTC" << false << qint64(0);
    }
    void serverTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, micros);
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
        FakeClock clock(utc(2026, 5, 1, 9, 0, 0, 17));
        QCOMPARE(parseServerTime(QString()), clock.wallNow());
        QCOMPARE(parseServerTime(std::nullopt), clock.wallNow());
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
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T09:00:00.000499Z")));
        QVERIFY(!isExpiredAt(QStringLiteral("2026-05-01T11:00:01+02:00")));
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T10:59:59+02:00")));
        QVERIFY(isExpiredAt(QStringLiteral("garbage"))); // unreadable counts as expired
        clock.advance(1ms);
        QVERIFY(isExpiredAt(QStringLiteral("2026-05-01T09:00:00.000500Z")));
    }

    void timeSinceIsSigned()
    {
        FakeClock clock(utc(2026, 5, 1, 9, 0));
        QCOMPARE(timeSince(utc(2026, 5, 1, 8, 59)), std::chrono::microseconds(60s));
        QCOMPARE(timeSince(utc(2026, 5, 1, 9, 0, 2)), std::chrono::microseconds(-2s));
    }

    // Values that already are date-times: one without a zone means UTC.
    void parseAsUtcDateTimes()
    {
        const QDateTime local(QDate(2026, 3, 14), QTime(10, 0), Qt::LocalTime);
        QCOMPARE(parseAsUtc(local).value(), utc(2026, 3, 14, 10, 0));
        const QDateTime offset(QDate(2026, 3, 14), QTime(10, 0), Qt::OffsetFromUTC, 7200);
        QCOMPARE(parseAsUtc(offset).value(), utc(2026, 3, 14, 8, 0));
        QVERIFY(!parseAsUtc(QDateTime()));
    }

    void isoText()
    {
        QCOMPARE(utc(2026, 3, 14, 10, 0, 5, 42).toIsoString(), QStringLiteral("2026-03-14T10:00:05.000042Z"));
        QCOMPARE(UtcTime::fromMicroseconds(-1).toIsoString(), QStringLiteral("1969-12-31T23:59:59.999999Z"));
    }
};

QTEST_GUILESS_MAIN(TestDateHelpers)
#include "tst_datehelpers.moc"
