import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.Test

Item {
    id: stage
    width: 390
    height: 844

    KorrinMessengerHost { id: host }
    Component { id: hostComponent; KorrinMessengerHost {} }
    Component {
        id: sheetContent
        Rectangle { property var sheet: null; implicitHeight: 500; color: "white" }
    }

    UiTestCase {
        id: testCase
        name: "Messenger"
        when: windowShown

        function init() {
            ResponsiveLayout.init(stage)
            KorrinMessenger.attachHost(host)
            KorrinMessenger.hide()
        }

        function barText() { return findChild(host, "messenger-text") }

        function test_replacesAndHidesAfterItsOwnTime() {
            KorrinMessenger.showError("Could not load wallet")
            const bar = findChild(host, "messenger-bar")
            verify(bar.visible)
            compare(barText().text, "Could not load wallet")
            compare(bar.background, AppTheme.error)
            TestClock.advance(1000)
            KorrinMessenger.showSuccess("Purchase successful")
            compare(barText().text, "Purchase successful")
            compare(bar.background, Qt.rgba(76 / 255, 175 / 255, 80 / 255, 1))
            TestClock.advance(2499)
            verify(bar.visible)
            TestClock.advance(1)
            verify(!bar.visible)
        }

        function test_infoShowsForOneAndAHalfSeconds() {
            KorrinMessenger.showInfo("Copied")
            const bar = findChild(host, "messenger-bar")
            TestClock.advance(1499)
            verify(bar.visible)
            TestClock.advance(1)
            verify(!bar.visible)
            KorrinMessenger.showInfo("Copied", 3000)
            TestClock.advance(2999)
            verify(bar.visible)
            TestClock.advance(1)
            verify(!bar.visible)
        }

        function test_longMessageStopsAtTwoLines() {
            KorrinMessenger.showWarning("short")
            const bar = findChild(host, "messenger-bar")
            laidOut(bar)
            const oneLine = bar.height
            let longText = ""
            for (let i = 0; i < 40; ++i)
                longText += "The connection engine could not start. "
            KorrinMessenger.showWarning(longText)
            laidOut(bar)
            const text = barText()
            compare(text.lineCount, 2)
            verify(text.truncated)
            verify(bar.height < oneLine + 2 * text.font.pixelSize * 1.6)
            verify(bar.mapToItem(null, 0, bar.height).y <= stage.height)
        }

        // QML reaches the same instances as C++ callers: the theme QML
        // switches is the one the C++ messenger reads its colours from.
        function test_singletonsAreTheProcessWideOnes() {
            AppTheme.dark = true
            KorrinMessenger.showInfo("theme check")
            compare(findChild(host, "messenger-bar").background, AppTheme.primary)
            AppTheme.dark = false
            compare(findChild(host, "messenger-bar").background, AppTheme.primary)
        }

        function test_markupIsShownAsItIs() {
            KorrinMessenger.showError("<b>bold</b><img src='http://example.invalid/x.png'>")
            compare(barText().textFormat, Text.PlainText)
            compare(barText().text, "<b>bold</b><img src='http://example.invalid/x.png'>")
        }

        function test_actionButtonRunsItsCallback() {
            let runs = 0
            KorrinMessenger.showInfo("Update ready", 4000, { label: "Open", onPressed: function() { runs++ } })
            const action = findChild(host, "messenger-action")
            verify(action.visible)
            mouseClick(action)
            compare(runs, 1)
            verify(!KorrinMessenger.visible)
            KorrinMessenger.showInfo("no action")
            verify(!findChild(host, "messenger-action").visible)
        }
    
        // A message shown while a sheet and a dialog are open is drawn over
        // both and its action can be pressed; neither popup closes for it.
        function test_messageShowsAbovePopups() {
            const sheet = Sheets.showAppModalSheet(sheetContent, stage)
            const dialog = Sheets.showSessionExpiredDialog(stage, false, null, function() {}, function() {})
            tryVerify(function() { return sheet.opened && dialog.opened })
            let runs = 0
            KorrinMessenger.showInfo("Saved", 4000, { label: "Undo", onPressed: function() { runs++ } })
            // The action sits inside the dialog's barrier, yet it is the
            // message that takes the press.
            mouseClick(findChild(host, "messenger-action"))
            compare(runs, 1)
            verify(sheet.opened && dialog.opened)
            verify(host.messageLayer.z > sheet.z && host.messageLayer.z > dialog.z)
            // Over popups the bar sits at the top, clear of their buttons;
            // with none open it is back at the bottom.
            verify(host.bar.mapToItem(null, 0, host.bar.height).y < stage.height / 2)
            dialog.close()
            sheet.close()
            tryVerify(function() { return !sheet.visible && !dialog.visible })
            KorrinMessenger.showInfo("Saved again", 4000)
            tryVerify(function() { return host.bar.mapToItem(null, 0, 0).y > stage.height / 2 })
        }

        // A message area makes its bar for the first message, not before (the
        // bar's texts would load their fonts while the window first shows),
        // and keeps it once made.
        function test_barIsMadeForTheFirstMessage() {
            const other = createTemporaryObject(hostComponent, stage)
            compare(other.bar, null)
            compare(findChild(other, "messenger-text"), null)
            KorrinMessenger.showInfo("Copied")
            verify(other.bar !== null)
            verify(other.bar.visible)
            const made = other.bar
            KorrinMessenger.hide()
            tryVerify(function() { return !other.messageLayer.visible })
            compare(other.bar, made)
        }

        // The window's message area goes away: its message goes with it.
        function test_hostGoingAwayEndsItsMessage() {
            const other = createTemporaryObject(hostComponent, stage)
            KorrinMessenger.showError("Could not load wallet")
            verify(other.bar.visible)
            verify(KorrinMessenger.visible)
            other.destroy()
            wait(0) // deleted
            verify(!KorrinMessenger.visible)
        }
    }
}
