// A keyboard user sees the focus ring wherever focus goes: back on the
// control that opened a sheet once it closes (Qt returns focus for the
// popup's reason, which hides the ring), and on the row a list moves to on an
// arrow key. The keeper puts the keyboard's reason back when the last input
// came from the keyboard; after a mouse press the ring stays hidden. A
// control Tab reaches below a scrolling view's fold is scrolled into view.
#include "focusringkeeper.h"
#include "itemsearch.h"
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
import QtQuick.Controls.Basic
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
    ListView {
        objectName: "list"
        y: 200
        width: 200
        height: 150
        model: 3
        delegate: ItemDelegate {
            objectName: "row-" + index
            width: 200
            height: 50
            text: "Row " + index
            focusPolicy: Qt.StrongFocus
        }
    }
    Flickable {
        objectName: "scroller"
        x: 220
        y: 400
        width: 150
        height: 200
        clip: true
        contentHeight: column.height
        Column {
            id: column
            Repeater {
                model: 10
                Button {
                    objectName: "item-" + index
                    width: 150
                    height: 50
                    text: "Item " + index
                    focusPolicy: Qt.StrongFocus
                }
            }
        }
    }
}
)";

// The caller's engine owns the window it loads, so the engine must live as long as the window is
// used. Null comes back when the QML fails to load, its root is not a window or the window never
// turns active, so callers check the result first.
QQuickWindow *shownWindow(QQmlApplicationEngine &engine)
{
    // Set before loading, because the QML's imports are looked up while it loads.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return nullptr;
    // Items get active focus and keys through an active window, so the tests wait for that before
    // they send input.
    window->requestActivate();
    return QTest::qWaitForWindowActive(window) ? window : nullptr;
}

} // namespace

// The keeper is installed once for the run, while each data row loads a fresh window, so focus and
// scroll position start anew.
class TestFocusRingKeeper : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the tests. The style has to be chosen before the first QML with controls is
    // loaded.
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        FocusRingKeeper::install();
    }

    // The expected ring equals closeByKey in each row: the last input decides, not the way the
    // sheet was opened.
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
        QQuickWindow *window = shownWindow(engine);
        QVERIFY(window);
        auto *opener = window->findChild<QQuickItem *>(QStringLiteral("opener"));
        QVERIFY(opener);

        if (openByKey) {
            // A control's visualFocus is true only for keyboard reasons such as Tab, so this shows
            // the ring before Space presses the button.
            opener->forceActiveFocus(Qt::TabFocusReason);
            QVERIFY(opener->property("visualFocus").toBool());
            QTest::keyClick(window, Qt::Key_Space);
        } else {
            // The click needs window coordinates: (20, 20) inside the opener, which sits at y =
            // 100, becomes (20, 120).
            QTest::mouseClick(window, Qt::LeftButton, {}, opener->mapToScene(QPointF(20, 20)).toPoint());
        }
        // A QPointer turns null when its object is destroyed, which is how the wait after closing
        // notices that the sheet is gone.
        QPointer<QObject> sheet = window->property("sheet").value<QObject *>();
        QVERIFY(sheet);
        // Waits out the opening, so that the closing input reaches a fully open sheet.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QVERIFY(!opener->hasActiveFocus());

        if (closeByKey)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!sheet); // closed sheets go away
        // Focus may return some time after the close, so the ring is compared only once the opener
        // has it again.
        QTRY_VERIFY(opener->hasActiveFocus());
        QCOMPARE(opener->property("visualFocus").toBool(), ring);
    }

    // The middle row matters most: a click leaves the ring hidden, and the Down key that follows
    // must bring it up on the next row.
    void listRowShowsItsRingWhenAnArrowKeyMovesThere_data()
    {
        QTest::addColumn<bool>("tabIn");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<bool>("ring");
        QTest::newRow("Tab to the first row, Down") << true << true << true;
        QTest::newRow("a click on the first row, Down") << false << true << true;
        QTest::newRow("a click on the first row only") << false << false << false;
    }
    void listRowShowsItsRingWhenAnArrowKeyMovesThere()
    {
        QFETCH(bool, tabIn);
        QFETCH(bool, arrow);
        QFETCH(bool, ring);

        QQmlApplicationEngine engine;
        QQuickWindow *window = shownWindow(engine);
        QVERIFY(window);
        auto *list = window->findChild<QQuickItem *>(QStringLiteral("list"));
        QVERIFY(list);
        // Calls the list's itemAtIndex by name, as the ListView class has no public C++ header. It
        // gives null for a row that is not created; here three rows of 50 fill the height of 150,
        // so rows 0 and 1 exist.
        const auto row = [list](int index) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
            return item;
        };
        QQuickItem *first = row(0);
        QQuickItem *second = row(1);
        QVERIFY(first && second);

        if (tabIn)
            first->forceActiveFocus(Qt::TabFocusReason);
        else
            QTest::mouseClick(window, Qt::LeftButton, {}, first->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_VERIFY(first->hasActiveFocus());
        // The ring is checked on the row that ends up with focus: the second after an arrow key,
        // otherwise the first.
        QQuickItem *landed = first;
        if (arrow) {
            QTest::keyClick(window, Qt::Key_Down);
            QTRY_VERIFY(second->hasActiveFocus());
            landed = second;
        }
        QCOMPARE(landed->property("visualFocus").toBool(), ring);
    }

    // The view is 200 high and shows items 0 to 3 of 50 each; items 4 to 9 start below the fold,
    // and the content can scroll by at most 300.
    void tabScrollsTheFocusedControlIntoView()
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = shownWindow(engine);
        QVERIFY(window);
        auto *scroller = window->findChild<QQuickItem *>(QStringLiteral("scroller"));
        QVERIFY(scroller);
        const auto item = [window](int index) {
            return visibleItemNamed(window->contentItem(), QStringLiteral("item-%1").arg(index));
        };
        // A Repeater creates all its items, in view or not. Checking them here lets the later
        // steps use the pointers without a null test.
        for (int index = 0; index < 10; ++index)
            QVERIFY(item(index));
        // Maps the control into the view's own coordinates, so scrolling counts. Item 4 spans 200
        // to 250 unscrolled and fails; with contentY at 50 it spans 150 to 200 and passes, as
        // touching the edge is allowed.
        const auto shown = [scroller](QQuickItem *control) {
            const QRectF r = control->mapRectToItem(scroller, QRectF(0, 0, control->width(), control->height()));
            return r.top() >= 0 && r.bottom() <= scroller->height();
        };

        // A click on the last row in view scrolls nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, item(3)->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_VERIFY(item(3)->hasActiveFocus());
        // Item 3 ends at 200, exactly the view's height, so it is already fully shown.
        QCOMPARE(scroller->property("contentY").toReal(), 0.0);

        // Tab down to the last row: each one shows, its ring with it.
        for (int index = 4; index < 10; ++index) {
            QTest::keyClick(window, Qt::Key_Tab);
            QTRY_VERIFY(item(index)->hasActiveFocus());
            // Checked without a wait: the scroll must be done when focus arrives, and a slow
            // animated one could fail here.
            QVERIFY2(shown(item(index)), qPrintable(QStringLiteral("item %1 out of sight").arg(index)));
            QVERIFY(item(index)->property("visualFocus").toBool());
        }
        // And back up to the first.
        for (int index = 8; index >= 0; --index) {
            // Focus is on item 9 at this point, so the first step back lands on item 8.
            QTest::keyClick(window, Qt::Key_Backtab);
            QTRY_VERIFY(item(index)->hasActiveFocus());
            QVERIFY2(shown(item(index)), qPrintable(QStringLiteral("item %1 out of sight").arg(index)));
        }
        // Item 0 fits only with the content back at its start, and exact zero also rules out
        // scrolling past it.
        QCOMPARE(scroller->property("contentY").toReal(), 0.0);
    }
};

} // namespace tst_focusringkeeper_ns

LUMVAREN_TEST_MAIN(tst_focusringkeeper_ns::TestFocusRingKeeper)

#include "tst_focusringkeeper.moc"
