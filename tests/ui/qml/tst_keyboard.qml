import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n

// The kit driven from the keyboard alone, and what screen readers are told.
Item {
    id: stage
    width: 390
    height: 844

    KorrinMessengerHost { id: host }

    Component {
        id: controlsComponent
        Column {
            width: 390
            spacing: 8
            property var log: []
            BackCircleButton { objectName: "back"; onClicked: parent.log.push("back") }
            AppButton { objectName: "pay"; label: "Pay"; onClicked: parent.log.push("pay") }
            AppButton { objectName: "disabled"; label: "Disabled"; enabled: false }
            ExpandableCard {
                objectName: "card"
                width: 390
                title: "Route mode"
                onToggled: expanded = !expanded
            }
            SurfaceCard {
                objectName: "wallet"
                width: 390
                tappable: true
                accessibleName: "Wallet"
                onTapped: parent.log.push("wallet")
                PlainText { text: "Wallet" }
            }
            SurfaceCard { objectName: "plain"; width: 390; PlainText { text: "Not tappable" } }
        }
    }
    Component {
        id: longListComponent
        AppListView {
            width: 390
            height: 400
            spacing: 8
            Repeater {
                model: 12
                AppButton { objectName: "item-" + index; label: "Item " + index }
            }
        }
    }
    Component {
        id: sheetContent
        Item {
            id: content
            property var sheet: null
            implicitHeight: 200
            AppButton { objectName: "sheet-button"; label: "Choose"; onClicked: content.sheet.pop("chosen") }
        }
    }

    TestCase {
        id: testCase
        name: "Keyboard"
        when: windowShown

        SignalSpy { id: finishedSpy; signalName: "finished" }

        function init() {
            ResponsiveLayout.init(stage)
            KorrinMessenger.hide()
            finishedSpy.clear()
        }

        function focused() {
            const item = stage.Window.activeFocusItem
            return item ? item.objectName : ""
        }
        function tabTo() {
            keyClick(Qt.Key_Tab)
            return focused()
        }

        function opened(popup) {
            verify(popup !== null)
            tryVerify(function() { return popup.opened })
            finishedSpy.target = popup
            return popup
        }

        function test_controlsTakeFocusAndKeys() {
            const controls = createTemporaryObject(controlsComponent, stage)
            controls.forceActiveFocus()
            // Tab visits every enabled control in order; the disabled button
            // and the card that is not tappable are left out.
            const order = []
            for (let i = 0; i < 5; ++i)
                order.push(tabTo())
            compare(order, ["back", "pay", "card", "surface-card-button", "back"])
            verify(findChild(controls, "back").visualFocus)

            keyClick(Qt.Key_Return)
            tabTo()
            keyClick(Qt.Key_Enter)
            keyClick(Qt.Key_Space)
            compare(controls.log, ["back", "pay", "pay"])

            tabTo()
            const card = findChild(controls, "card")
            keyClick(Qt.Key_Space)
            verify(card.expanded)
            keyClick(Qt.Key_Return)
            verify(!card.expanded)

            tabTo()
            keyClick(Qt.Key_Return)
            compare(controls.log, ["back", "pay", "pay", "wallet"])
        }

        // Tab through a list longer than its view: the focused control is
        // always in view.
        function test_focusedControlScrollsIntoView() {
            const list = createTemporaryObject(longListComponent, stage)
            list.forceActiveFocus()
            for (let i = 0; i < 12; ++i) {
                compare(tabTo(), "item-" + i)
                const item = stage.Window.activeFocusItem
                const top = item.mapToItem(list, 0, 0).y
                verify(top >= 0 && top + item.height <= list.height, "item " + i + " at " + top)
            }
            verify(list.contentY > 0)
            keyClick(Qt.Key_Tab) // around to the first
            compare(list.contentY, 0)
        }

        function test_escapeDismissesOnlyDismissibleSheets_data() {
            return [ { tag: "dismissible", isDismissible: true }, { tag: "not dismissible", isDismissible: false } ]
        }
        function test_escapeDismissesOnlyDismissibleSheets(data) {
            const sheet = opened(Sheets.showAppModalSheet(sheetContent, stage,
                { isDismissible: data.isDismissible, enableDrag: data.isDismissible }))
            keyClick(Qt.Key_Escape)
            if (data.isDismissible) {
                tryCompare(finishedSpy, "count", 1)
                compare(finishedSpy.signalArguments[0][0], undefined)
                return
            }
            wait(0)
            verify(sheet.opened)
            // Its own button still closes it from the keyboard.
            compare(tabTo(), "sheet-button")
            keyClick(Qt.Key_Return)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], "chosen")
        }

        function test_tabReachesEveryDialogButton_data() {
            return [
                { tag: "three buttons", showSecondary: true,
                  order: ["session-expired-login-again", "session-expired-cancel", "session-expired-skip",
                          "session-expired-login-again"] },
                { tag: "two buttons", showSecondary: false,
                  order: ["session-expired-login-again", "session-expired-skip", "session-expired-login-again"] }
            ]
        }
        function test_tabReachesEveryDialogButton(data) {
            const log = []
            const dialog = opened(Sheets.showSessionExpiredDialog(stage, data.showSecondary,
                function() { log.push("secondary") }, function() { log.push("confirm") },
                function() { log.push("dismiss") }))
            const order = []
            for (let i = 0; i < data.order.length; ++i)
                order.push(tabTo())
            compare(order, data.order)
            // Back to the last button with Shift+Tab, and pressed with Enter.
            keyClick(Qt.Key_Backtab)
            compare(focused(), "session-expired-skip")
            keyClick(Qt.Key_Enter)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], false)
            compare(log, ["dismiss"])
        }

        function test_escapeClosesTheDialog() {
            const log = []
            opened(Sheets.showSessionExpiredDialog(stage, true, function() { log.push("secondary") },
                function() { log.push("confirm") }, function() { log.push("dismiss") }))
            keyClick(Qt.Key_Escape)
            tryCompare(finishedSpy, "count", 1)
            compare(log, ["dismiss"])
        }

        // F6 takes the focus to the message's action (Tab stays within the
        // page); Enter presses it and the focus goes back where it was.
        function test_messageActionTakesFocus_data() {
            return [ { tag: "pressed", key: Qt.Key_Return, runs: 1 }, { tag: "left", key: Qt.Key_Escape, runs: 0 } ]
        }
        function test_messageActionTakesFocus(data) {
            const controls = createTemporaryObject(controlsComponent, stage)
            const pay = findChild(controls, "pay")
            pay.forceActiveFocus()
            let runs = 0
            KorrinMessenger.showInfo("Update ready", 4000, { label: "Open", onPressed: function() { runs++ } })
            keyClick(Qt.Key_F6)
            compare(focused(), "messenger-action")
            verify(findChild(host.bar, "messenger-action").visualFocus)
            keyClick(data.key)
            compare(runs, data.runs)
            compare(focused(), "pay")
            KorrinMessenger.hide()
        }

        // Every control a user can press tells screen readers what it is, in
        // the catalogue's words where the kit names it itself.
        function pressable(item, found) {
            verify(!(item instanceof MouseArea), "a bare MouseArea in " + item.parent)
            const isButton = item.checkable !== undefined && item.autoRepeat !== undefined
            if (isButton && item.visible)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                pressable(item.children[i], found)
            return found
        }
        function test_everyControlHasAnAccessibleName() {
            const controls = createTemporaryObject(controlsComponent, stage)
            KorrinMessenger.showInfo("Update ready", 4000, { label: "Open", onPressed: function() {} })
            const dialog = opened(Sheets.showSessionExpiredDialog(stage, true, function() {}, function() {},
                                                                  function() {}))
            const found = pressable(controls, [])
            pressable(dialog.contentItem, found)
            pressable(host.bar, found)
            compare(found.length, 5 + 3 + 1) // the disabled button too
            for (const control of found)
                verify(control.Accessible.name.length > 0, control.objectName + " has no accessible name")

            compare(findChild(dialog.contentItem, "session-expired-login-again").Accessible.name,
                    AppLocalizations.loginAgain)
            compare(findChild(dialog.contentItem, "session-expired-cancel").Accessible.name,
                    AppLocalizations.cancel)
            compare(findChild(dialog.contentItem, "session-expired-skip").Accessible.name, "Skip")
            compare(findChild(host.bar, "messenger-action").Accessible.name, "Open")
            compare(findChild(controls, "card").Accessible.name, "Route mode")
            dialog.close()

            const sheet = opened(Sheets.showInfoSheet(stage, "Terms", "Route modes"))
            compare(findChild(sheet.contentItem, "sheet-close-button").Accessible.name, AppLocalizations.close)
            sheet.close()
            tryCompare(finishedSpy, "count", 1)
        }
    }
}
