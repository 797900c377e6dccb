/*
 * Table-driven checks push status texts through tunnelStatusFromText, then put the enum value
 * through the reverse lookup and both predicates, so parsing, printing and classification are held
 * to one table.
 */
#include "testmain.h"
#include "tunnelstatus.h"

#include <QTest>

namespace tst_tunnelstatus_ns {

// The status texts of the core's status channel and what the client makes of
// them: every defined text names its status and back; anything else is
// Unknown (neither up nor down), letter case and spacing included.
class TestTunnelStatus : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before textsRoundTrip and runs that slot once per row; column names and
    // types must match its QFETCH lines.
    void textsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TunnelStatus>("status");
        QTest::addColumn<bool>("transition");
        QTest::addColumn<bool>("stopLike");
        QTest::newRow("starting") << "STARTING" << TunnelStatus::Starting << true << false;
        QTest::newRow("started") << "STARTED" << TunnelStatus::Started << false << false;
        QTest::newRow("stopping") << "STOPPING" << TunnelStatus::Stopping << true << false;
        QTest::newRow("stopped") << "STOPPED" << TunnelStatus::Stopped << false << true;
        // INVALID is a defined text, so it parses to its own status rather than Unknown, yet it
        // counts as stop-like just as STOPPED does.
        QTest::newRow("invalid") << "INVALID" << TunnelStatus::Invalid << false << true;
    }

    void textsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(TunnelStatus, status);
        QFETCH(bool, transition);
        QFETCH(bool, stopLike);
        // A failed QCOMPARE returns from the slot, so the later checks are skipped for that row
        // only.
        QCOMPARE(tunnelStatusFromText(text), status);
        QCOMPARE(tunnelStatusText(status), text);
        QCOMPARE(isTunnelTransition(status), transition);
        QCOMPARE(isTunnelStopLike(status), stopLike);
    }

    void otherTextsAreUnknown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("lower case") << "started";
        QTest::newRow("padded") << " STOPPED";
        QTest::newRow("other word") << "PAUSED";
    }

    void otherTextsAreUnknown()
    {
        QFETCH(QString, text);
        const TunnelStatus status = tunnelStatusFromText(text);
        QCOMPARE(status, TunnelStatus::Unknown);
        QVERIFY(!isTunnelTransition(status));
        QVERIFY(!isTunnelStopLike(status));
        // Unknown keeps no trace of its source: "PAUSED" parses to Unknown, which prints as empty
        // text, so this direction does not round-trip.
        QVERIFY(tunnelStatusText(status).isEmpty());
    }
};

} // namespace tst_tunnelstatus_ns

LUMVAREN_TEST_GUILESS_MAIN(tst_tunnelstatus_ns::TestTunnelStatus)
#include "tst_tunnelstatus.moc"
