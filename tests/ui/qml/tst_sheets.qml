import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.Test

Item {
    id: stage
    width: 390
    height: 844

    TestCase {
        id: testCase
        name: "Sheets"
        when: windowShown

        Component {
            id: plainContent
            Rectangle {
                property var sheet: null
                objectName: "plain-content"
                implicitHeight: 300
                color: "white"
            }
        }

        SignalSpy { id: finishedSpy; signalName: "finished" }

        function init() {
            ResponsiveLayout.init(stage)
            finishedSpy.clear()
        }

        function openedSheet(sheet) {
            verify(sheet !== null)
            tryVerify(function() { return sheet.opened })
            return sheet
        }

        function test_infoSheetScrollsItsBodyOnly() {
            let longText = ""
            for (let i = 0; i < 80; ++i)
                longText += "Line " + i + " of the terms that keep going.\n"
            const sheet = openedSheet(Sheets.showInfoSheet(stage, longText,
                "A title far too long to fit into the header of a sheet on a phone screen", "Close"))
            finishedSpy.target = sheet
            fuzzyCompare(sheet.height, stage.height * 0.7, 1)

            const title = findChild(sheet.contentItem, "sheet-title")
            compare(title.lineCount, 1)
            verify(title.truncated)

            const text = findChild(sheet.contentItem, "sheet-body-text")
            const body = text.parent.parent // the scrolling body
            verify(body.contentHeight > body.height)
            const button = findChild(sheet.contentItem, "sheet-close-button")
            const titleY = title.mapToItem(null, 0, 0).y
            const buttonY = button.mapToItem(null, 0, 0).y
            body.contentY = body.contentHeight - body.height
            compare(title.mapToItem(null, 0, 0).y, titleY)
            compare(button.mapToItem(null, 0, 0).y, buttonY)
            verify(buttonY + button.height <= stage.height)

            compare(button.label, "Close")
            mouseClick(button)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], undefined)
        }

        function test_sheetPopsTheValueItsContentGives() {
            const sheet = openedSheet(Sheets.showAppModalSheet(plainContent, stage))
            finishedSpy.target = sheet
            const content = findChild(sheet.contentItem, "plain-content")
            compare(content.sheet, sheet)
            content.sheet.pop("chosen")
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], "chosen")
        }

        function test_barrierTapDismissesOnlyWhenAllowed() {
            const fixed = openedSheet(Sheets.showAppModalSheet(plainContent, stage,
                                                               { isDismissible: false, enableDrag: false }))
            finishedSpy.target = fixed
            mouseClick(stage, stage.width / 2, 40)
            wait(50)
            verify(fixed.opened)
            compare(finishedSpy.count, 0)
            fixed.pop(1)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], 1)
            finishedSpy.clear()

            const free = openedSheet(Sheets.showAppModalSheet(plainContent, stage))
            finishedSpy.target = free
            mouseClick(stage, stage.width / 2, 40)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], undefined)
        }

        function dialog(showSecondary, log) {
            const d = Sheets.showSessionExpiredDialog(stage, showSecondary,
                showSecondary ? function() { log.push("secondary") } : null,
                function() { log.push("confirm") },
                function() { log.push("dismiss") })
            tryVerify(function() { return d.opened })
            finishedSpy.target = d
            return d
        }

        function visibleButtons(d) {
            const names = ["session-expired-login-again", "session-expired-cancel", "session-expired-skip"]
            return names.filter(function(n) { return findChild(d.contentItem, n).visible })
        }

        function test_sessionExpiredButtons_data() {
            return [
                { tag: "no stored configuration", showSecondary: false,
                  buttons: ["session-expired-login-again", "session-expired-skip"] },
                { tag: "stored configuration", showSecondary: true,
                  buttons: ["session-expired-login-again", "session-expired-cancel", "session-expired-skip"] }
            ]
        }
        function test_sessionExpiredButtons(data) {
            const log = []
            const d = dialog(data.showSecondary, log)
            compare(visibleButtons(d), data.buttons)
            compare(findChild(d.contentItem, "session-expired-title").text, "Session Expired")
            verify(d.width <= 340)
            mouseClick(findChild(d.contentItem, "session-expired-skip"))
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], false)
            compare(log, ["dismiss"]) // once, although Skip also closed the dialog
        }

        function test_sessionExpiredActions_data() {
            return [
                { tag: "login again", button: "session-expired-login-again", result: true,
                  log: ["confirm", "dismiss"] },
                { tag: "cancel", button: "session-expired-cancel", result: false,
                  log: ["secondary", "dismiss"] }
            ]
        }
        function test_sessionExpiredActions(data) {
            const log = []
            const d = dialog(true, log)
            mouseClick(findChild(d.contentItem, data.button))
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], data.result)
            compare(log, data.log)
        }

        // Drags the sheet down by its header, in window coordinates (the
        // sheet moves under the pointer).
        function dragDown(sheet, distance) {
            const title = findChild(sheet.contentItem, "sheet-title")
            const start = title.mapToItem(stage, title.width / 2, title.height / 2)
            mousePress(stage, start.x, start.y)
            for (let i = 1; i <= 10; ++i)
                mouseMove(stage, start.x, start.y + distance * i / 10, -1, Qt.LeftButton)
            mouseRelease(stage, start.x, start.y + distance, Qt.LeftButton)
        }

        // Only a sheet that may be dismissed and may be dragged goes away
        // when dragged down; the payment sheets (neither) close only
        // through their own buttons.
        function test_dragClosesOnlyDismissibleDraggableSheets_data() {
            return [
                { tag: "dismissible, drag", isDismissible: true, enableDrag: true, closes: true },
                { tag: "not dismissible, drag", isDismissible: false, enableDrag: true, closes: false },
                { tag: "dismissible, no drag", isDismissible: true, enableDrag: false, closes: false },
                { tag: "neither", isDismissible: false, enableDrag: false, closes: false }
            ]
        }
        function test_dragClosesOnlyDismissibleDraggableSheets(data) {
            const sheet = openedSheet(Sheets.showInfoSheet(stage, "Terms", "Route modes"))
            sheet.isDismissible = data.isDismissible
            sheet.enableDrag = data.enableDrag
            finishedSpy.target = sheet
            dragDown(sheet, sheet.height * 0.6)
            if (data.closes) {
                tryCompare(finishedSpy, "count", 1)
                compare(finishedSpy.signalArguments[0][0], undefined)
                return
            }
            verify(sheet.opened)
            compare(sheet.dragOffset, 0)
            compare(finishedSpy.count, 0)
            sheet.pop(undefined)
            tryCompare(finishedSpy, "count", 1)
        }

        // Whatever the caller's operations do, the dialog closes, runs
        // onDismiss once and reports the close.
        function test_sessionExpiredCloseSurvivesThrowingOperations_data() {
            return [
                { tag: "onConfirm throws", button: "session-expired-login-again", failing: "confirm",
                  result: true, log: ["confirm", "dismiss"] },
                { tag: "onSecondary throws", button: "session-expired-cancel", failing: "secondary",
                  result: false, log: ["secondary", "dismiss"] },
                { tag: "onDismiss throws", button: "session-expired-login-again", failing: "dismiss",
                  result: true, log: ["confirm", "dismiss"] }
            ]
        }
        function test_sessionExpiredCloseSurvivesThrowingOperations(data) {
            const log = []
            const operation = function(name) {
                return function() {
                    log.push(name)
                    if (name === data.failing)
                        throw new Error("boom")
                }
            }
            const d = Sheets.showSessionExpiredDialog(stage, true, operation("secondary"),
                                                      operation("confirm"), operation("dismiss"))
            tryVerify(function() { return d.opened })
            finishedSpy.target = d
            ignoreWarning(new RegExp("\\[SessionExpiredDialog\\] .* failed: Error: boom"))
            mouseClick(findChild(d.contentItem, data.button))
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], data.result)
            compare(log, data.log)
            verify(!d.visible)
        }

        function test_sessionExpiredBarrierDismisses() {
            const log = []
            dialog(false, log)
            mouseClick(stage, 5, 5)
            tryCompare(finishedSpy, "count", 1)
            compare(log, ["dismiss"])
        }
    }
}
