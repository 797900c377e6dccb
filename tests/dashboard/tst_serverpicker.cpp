#include "applocalizations.h"
#include "dashboardfakes.h"
#include "dashboardscreen.h"
#include "serverpicker.h"
#include "serverpickerfakes.h"
#include "testmain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace tst_serverpicker_ns {

namespace ServerPickerTest {

struct ProbeCall
{
    QList<NodeProber::ServerRow> rows;
    CancelTokenPtr token;
    std::function<void(int, std::optional<int>)> report;
};

} // namespace ServerPickerTest

using ServerPickerTest::ProbeCall;

// The server picker's entries, picks and latency badges over a fake source
// and a prober the test answers by hand.
class TestServerPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeServerPickerSource> m_source;
    QList<ProbeCall> m_probes;
    QList<std::optional<QString>> m_selected;

    std::unique_ptr<ServerPicker> makePicker(const QString &tag = QStringLiteral("en"))
    {
        auto picker = std::make_unique<ServerPicker>(m_source.get());
        picker->setLocaleTag(tag);
        picker->setProber([this](QList<NodeProber::ServerRow> rows, CancelTokenPtr token,
                                 std::function<void(int, std::optional<int>)> report) {
            m_probes.append({std::move(rows), std::move(token), std::move(report)});
        });
        picker->setOnSelected([this](std::optional<QString> node) -> QCoro::Task<> {
            m_selected.append(node);
            co_return;
        });
        return picker;
    }

    static QVariant at(ServerPicker &p, int row, ServerPicker::Role role) { return p.data(p.index(row), role); }
    static int rowOf(ServerPicker &p, const QString &code) { return p.countryCodes().indexOf(code) + 1; }

private slots:
    void init()
    {
        m_source = std::make_unique<FakeServerPickerSource>();
        // The backend's list: JP three times, one empty and one missing country, DE once.
        m_source->list = FakeServerPickerSource::serversOf(
            {QStringLiteral("JP"), QString(), std::nullopt, QStringLiteral("DE"), QStringLiteral("JP"),
             QStringLiteral("JP")});
        m_probes.clear();
        m_selected.clear();
    }

    // Countries sort by the names in the interface language's collation, not
    // by code units: "Österreich" goes between "Japan" and "Vereinigte
    // Staaten" in German.
    void entriesInLanguageOrder_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("de") << "de" << QStringList{"DE", "JP", "AT", "US"};
        QTest::newRow("ja") << "ja" << QStringList{"US", "AT", "DE", "JP"};
        QTest::newRow("en") << "en" << QStringList{"AT", "DE", "JP", "US"};
    }
    void entriesInLanguageOrder()
    {
        QFETCH(QString, tag);
        QFETCH(QStringList, order);
        m_source->list = FakeServerPickerSource::serversOf(
            {QStringLiteral("US"), QStringLiteral("JP"), QString(), std::nullopt, QStringLiteral("AT"),
             QStringLiteral("DE")});
        auto picker = makePicker(tag);
        QCOMPARE(picker->countryCodes(), order);
        QCOMPARE(picker->rowCount(), 1 + order.size());
        QVERIFY(at(*picker, 0, ServerPicker::IsAutoRole).toBool());
    }

    void countsAndSelection()
    {
        auto picker = makePicker();
        QCOMPARE(picker->countryCodes(), (QStringList{"DE", "JP"}));
        const int jp = rowOf(*picker, QStringLiteral("JP"));
        // Three servers and the default offset of 50.
        QCOMPARE(at(*picker, jp, ServerPicker::ServerCountRole).toLongLong(), 53);
        QCOMPARE(at(*picker, jp, ServerPicker::SubtitleRole).toString(),
                 AppLocalizations::instance()->serversAvailable(53));
        QCOMPARE(at(*picker, rowOf(*picker, QStringLiteral("DE")), ServerPicker::ServerCountRole).toLongLong(), 51);

        // Automatic on, label JP: only the automatic entry is selected.
        m_source->label = QStringLiteral("JP");
        emit m_source->changed();
        QVERIFY(at(*picker, 0, ServerPicker::SelectedRole).toBool());
        QVERIFY(!at(*picker, jp, ServerPicker::SelectedRole).toBool());
        // Automatic off: JP is.
        m_source->autoZone = false;
        emit m_source->changed();
        QVERIFY(!at(*picker, 0, ServerPicker::SelectedRole).toBool());
        QVERIFY(at(*picker, jp, ServerPicker::SelectedRole).toBool());
    }

    void noSourceOrNoServers()
    {
        m_source->present = false;
        auto none = makePicker();
        QCOMPARE(none->rowCount(), 0);
        none->afterFrame();
        QVERIFY(m_probes.isEmpty());

        m_source->present = true;
        m_source->list = Json::array();
        auto empty = makePicker();
        QCOMPARE(empty->rowCount(), 1);
        empty->afterFrame();
        QVERIFY(m_probes.isEmpty());
    }

    // A locked country shows the notice; nothing is recorded, the picker stays.
    void lockedCountryKeepsPickerOpen()
    {
        m_source->blocked = {QStringLiteral("JP")};
        m_source->autoZone = false;
        m_source->label = QStringLiteral("JP"); // selected and locked at once
        auto picker = makePicker();
        QSignalSpy notice(picker.get(), &ServerPicker::lockedNoticeRequested);
        QSignalSpy closing(picker.get(), &ServerPicker::closeRequested);
        const int jp = rowOf(*picker, QStringLiteral("JP"));
        QVERIFY(at(*picker, jp, ServerPicker::LockedRole).toBool());
        QVERIFY(at(*picker, jp, ServerPicker::SelectedRole).toBool());

        picker->pick(jp);
        QCOMPARE(notice.count(), 1);
        QCOMPARE(closing.count(), 0);
        QVERIFY(m_source->zoneCalls.isEmpty());
        QVERIFY(m_selected.isEmpty());
        QVERIFY(picker->isShown());
    }

    void picks_data()
    {
        QTest::addColumn<QString>("row");      // "auto" or a country code
        QTest::addColumn<QStringList>("blockedOnPick");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("node");     // empty: the automatic choice
        QTest::newRow("country") << "JP" << QStringList{} << QStringList{"label:JP", "zone:JP"} << "JP";
        QTest::newRow("automatic") << "auto" << QStringList{} << QStringList{"zone:Smart", "label:Auto"} << "";
        // Blocked between the build and the pick: the session layer falls back
        // to the automatic choice, and the reload goes with it.
        QTest::newRow("became blocked") << "JP" << QStringList{"JP"} << QStringList{"label:JP", "zone:JP"} << "";
    }
    void picks()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, blockedOnPick);
        QFETCH(QStringList, calls);
        QFETCH(QString, node);
        auto picker = makePicker();
        QSignalSpy closing(picker.get(), &ServerPicker::closeRequested);
        for (const QString &c : blockedOnPick)
            m_source->blocked.insert(c);
        // The row was built unlocked; the press says so.
        if (row == QLatin1String("auto"))
            picker->selectAuto();
        else
            picker->selectZone(row, false);
        QCOMPARE(m_source->zoneCalls, calls);
        QCOMPARE(closing.count(), 1);
        QCOMPARE(m_selected.size(), 1);
        QCOMPARE(m_selected.first(), node.isEmpty() ? std::nullopt : std::optional<QString>(node));
        QVERIFY(!picker->isShown());
    }

    void latencyBadges()
    {
        auto picker = makePicker();
        QSignalSpy changes(picker.get(), &QAbstractItemModel::dataChanged);
        picker->afterFrame();
        picker->afterFrame(); // once per opening
        QCOMPARE(m_probes.size(), 1);
        // Every server goes to the test, those without a country included.
        QCOMPARE(m_probes.first().rows.size(), 6);
        const int jp = rowOf(*picker, QStringLiteral("JP"));
        QVERIFY(at(*picker, jp, ServerPicker::ProbingRole).toBool());
        QCOMPARE(picker->latency(QStringLiteral("JP")), (LatencyTestProgress{3, 0, std::nullopt}));

        changes.clear();
        auto &report = m_probes.first().report;
        report(0, 120);
        report(4, std::nullopt);
        report(1, 40); // no country: no record to update
        report(5, 80);
        report(3, 80);
        QCOMPARE(picker->latency(QStringLiteral("JP")), (LatencyTestProgress{3, 3, 80}));
        QCOMPARE(picker->latency(QStringLiteral("DE")), (LatencyTestProgress{1, 1, 80}));
        QCOMPARE(at(*picker, jp, ServerPicker::LatencyBestRole).toInt(), 80);
        QCOMPARE(changes.count(), 4); // one update per counted result

        // Closing fires the token; a late result changes nothing.
        picker->close();
        QVERIFY(m_probes.first().token->isCancelled());
        report(3, 10);
        QCOMPARE(picker->latency(QStringLiteral("DE")), (LatencyTestProgress{1, 1, 80}));
    }

    // The server card's latency test runs once after the first frame over
    // the whole list; the refresh starts a new one.
    void cardLatencyTestAndRefresh()
    {
        DashboardScreen screen;
        screen.setAccount(nullptr);
        screen.setServerSource(m_source.get());
        screen.latencyTest()->setZoneDomain(QStringLiteral("invalid"));
        screen.latencyTest()->setPort(9);
        screen.afterFirstFrame();
        QVERIFY(screen.latencyTest()->hasProgress());
        QCOMPARE(screen.latencyTest()->total(), 6);
        QCOMPARE(screen.latencyTest()->done(), 0);

        m_source->list = FakeServerPickerSource::serversOf({QStringLiteral("JP"), QStringLiteral("DE")});
        screen.refresh();
        QCOMPARE(screen.latencyTest()->total(), 2);
        screen.dispose();
    }

    // On a first start the list comes after the dashboard's first frame:
    // the card's test loads it first and runs over it, so its spinner ends.
    void cardLatencyTestLoadsTheListFirst()
    {
        m_source->list = Json::array();
        FakeDashboardAccount account;
        account.onLoadServers = [this] {
            m_source->list = FakeServerPickerSource::serversOf({QStringLiteral("JP"), QStringLiteral("DE")});
        };
        DashboardScreen screen;
        screen.setAccount(&account);
        screen.setServerSource(m_source.get());
        screen.latencyTest()->setZoneDomain(QStringLiteral("invalid"));
        screen.latencyTest()->setPort(9);
        screen.afterFirstFrame();
        QCOMPARE(account.serverLoads, 1);
        QVERIFY(screen.latencyTest()->hasProgress());
        QCOMPARE(screen.latencyTest()->total(), 2);
        screen.dispose();
    }

    void typeAhead()
    {
        m_source->list = FakeServerPickerSource::serversOf(
            {QStringLiteral("US"), QStringLiteral("JP"), QStringLiteral("AT"), QStringLiteral("DE")});
        auto picker = makePicker();
        // Austria, Germany, Japan, United States after the automatic entry.
        QCOMPARE(picker->findByPrefix(QStringLiteral("j"), 0), 3);
        QCOMPARE(picker->findByPrefix(QStringLiteral("UNI"), 0), 4);
        QCOMPARE(picker->findByPrefix(QStringLiteral("a"), 4), 1); // wraps
        QCOMPARE(picker->findByPrefix(QStringLiteral("zz"), 0), -1);
    }
};

} // namespace tst_serverpicker_ns

LUMVAREN_TEST_MAIN(tst_serverpicker_ns::TestServerPicker)
#include "tst_serverpicker.moc"
