// The whole app in this process against the two local peers: the server
// picker opened from the dashboard by keyboard while the tunnel runs, a
// country found by typing its first letter and picked with Enter; then by
// mouse, closed with Escape.
// The core stand-in's records show the tunnel stopped and started again in
// that country's zone.
#include "apiprovider.h"
#include "approot.h"
#include "korrinprovider.h"
#include "settingsprovider.h"
#include "testmain.h"
#include "testpaths.h"
#include "wholeappcase.h"

namespace tst_serverpickerflow_ns {

class TestServerPickerFlow : public QObject, public WholeAppCase
{
    Q_OBJECT

    QStringList coreStarts() const
    {
        QStringList starts;
        const QList<QByteArray> lines = TestPaths::readFile(m_peers->coreLogFile()).split('\n');
        for (const QByteArray &line : lines) {
            const int at = line.indexOf("Proxy defaulting to ");
            if (at >= 0)
                starts << QString::fromUtf8(line.mid(at + 20)).trimmed();
        }
        return starts;
    }
    bool pickerOpen() const
    {
        QQuickItem *picker = find("server-picker");
        return picker && picker->isVisible();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startPeers());
        QVERIFY(startApp());
        QTRY_COMPARE_WITH_TIMEOUT(AppRouter::instance()->path(), QStringLiteral("/dashboard"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(AppRoot::instance()->apiProvider()->account()->isGuest(), 20000);
    }
    void cleanupTestCase() { stopApp(); }

    void zonePickedWhileConnectedRestartsInThatZone()
    {
        KorrinProvider *tunnel = AppRoot::instance()->korrinProvider();
        QVERIFY(pressOrbByKeyboard());
        QTRY_COMPARE_WITH_TIMEOUT(tunnel->status(), QStringLiteral("STARTED"), 30000);
        QCOMPARE(coreStarts(), QStringList{QStringLiteral("auto")});

        // By keyboard: Tab to the card, Enter opens, "s" finds Singapore,
        // Enter picks it.
        QVERIFY(tabTo("dashboard-server-card"));
        QVERIFY(showsFocusRing(find("dashboard-server-card")));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(pickerOpen(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("server-picker-SG") != nullptr, 20000);
        QTest::keyClick(window(), Qt::Key_S);
        QQuickItem *list = find("server-picker-list");
        QVERIFY(list);
        const auto current = [list] {
            auto *item = list->property("currentItem").value<QQuickItem *>();
            return item ? item->objectName() : QString();
        };
        QTRY_COMPARE(current(), QStringLiteral("server-picker-SG"));
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!pickerOpen(), 10000);

        // The running tunnel was stopped and started again in the zone.
        QTRY_COMPARE_WITH_TIMEOUT(coreStarts(), (QStringList{QStringLiteral("auto"), QStringLiteral("SG")}), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(tunnel->status(), QStringLiteral("STARTED"), 30000);
        const QStringList methods = coreMethods();
        const qsizetype firstStart = methods.indexOf(QStringLiteral("startKorrin"));
        const qsizetype stop = methods.indexOf(QStringLiteral("stopKorrin"), firstStart);
        QVERIFY2(firstStart >= 0 && stop > firstStart, qPrintable(methods.join(u' ')));
        QVERIFY2(methods.indexOf(QStringLiteral("startKorrin"), stop) > stop, qPrintable(methods.join(u' ')));
        QCOMPARE(AppRoot::instance()->settingsProvider()->selectedZone(), std::optional<QString>(QStringLiteral("SG")));
        QTRY_VERIFY_WITH_TIMEOUT(textOf("dashboard-server-name").contains(QStringLiteral("Singapore")), 10000);
        shoot(QStringLiteral("server-picker-picked"));

        // By mouse: the card opens the picker, Escape closes it untouched.
        QQuickItem *card = find("dashboard-server-card");
        QVERIFY(card);
        QTest::mouseClick(window(), Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(pickerOpen(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find("server-picker-SG") != nullptr, 20000);
        shoot(QStringLiteral("server-picker-open"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!pickerOpen(), 10000);
        QCOMPARE(tunnel->status(), QStringLiteral("STARTED"));
        QCOMPARE(coreStarts().size(), 2);
    }
};

} // namespace tst_serverpickerflow_ns

LUMVAREN_TEST_MAIN(tst_serverpickerflow_ns::TestServerPickerFlow)
#include "tst_serverpickerflow.moc"
