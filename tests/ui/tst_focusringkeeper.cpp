// A keyboard user who closes a sheet sees the focus ring back on the control
// that opened it: Qt returns focus to it for the popup's reason, which hides
// the ring, and the keeper puts the keyboard's reason back when the last
// input came from the keyboard. After a mouse press the ring stays hidden.
#include "focusringkeeper.h"
#include "testmain.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace tst_focusringkeeper_ns {

namespace {

// As in the app: the page sits in an application window, and the sheet is
// opened over it by a button.
const char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
import Lumvaren.Ui

ApplicationWindow {
    width: 390
    height: 844
    visible: true
    property QtObject sheet: null

    AppButton {
        objectName: "opener"
        y: 100
        width: 200
        label: "Open"
        onClicked: sheet = Sheets.showAppModalSheet(content, this)
    }
    Component {
        id: content
        Rectangle { implicitHeight: 300; color: "white" }
    }
}
)";

} // namespace

class TestFocusRingKeeper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        FocusRingKeeper::install();
    }

    void openerGetsItsRingBackAfterAKeyboardClose_data()
    {
        QTest::addColumn<bool>("openByKey");
        QTest::addColumn<bool>("closeByKey");
        QTest::addColumn<bool>("ring");
        QTest::newRow("opened and closed by keyboard") << true << true << true;
        QTest::newRow("opened by mouse, closed by Escape") << false << true << true;
        QTest::newRow("opened by keyboard, closed by a press outside") << true << false << false;
        QTest::newRow("opened and closed by mouse") << false << false << false;
    }
    void openerGetsItsRingBackAfterAKeyboardClose()
    {
        QFETCH(bool, openByKey);
        QFETCH(bool, closeByKey);
        QFETCH(bool, ring);

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData(kWindow);
        QVERIFY(!engine.rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *opener = window->findChild<QQuickItem *>(QStringLiteral("opener"));
        QVERIFY(opener);

        if (openByKey) {
            opener->forceActiveFocus(Qt::TabFocusReason);
            QVERIFY(opener->property("visualFocus").toBool());
            QTest::keyClick(window, Qt::Key_Space);
        } else {
            QTest::mouseClick(window, Qt::LeftButton, {}, opener->mapToScene(QPointF(20, 20)).toPoint());
        }
        QPointer<QObject> sheet = window->property("sheet").value<QObject *>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(!opener->hasActiveFocus());

        if (closeByKey)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet); // closed sheets go away
        QTRY_VERIFY(opener->hasActiveFocus());
        QCOMPARE(opener->property("visualFocus").toBool(), ring);
    }
};

} // namespace tst_focusringkeeper_ns

LUMVAREN_TEST_MAIN(tst_focusringkeeper_ns::TestFocusRingKeeper)

#include "tst_focusringkeeper.moc"
