import QtQuick
import QtTest
import Lumvaren.Ui

// The gallery's dialog and sheet scenes driven with Tab, Enter and Escape
// alone: every button is reached, the focused one is pressed, and Escape
// closes what may be dismissed.
Item {
    id: stage
    width: 390
    height: 844

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        id: testCase
        name: "GalleryKeyboard"
        when: windowShown

        SignalSpy { id: finishedSpy; signalName: "finished" }

        function init() {
            ResponsiveLayout.init(stage)
            finishedSpy.clear()
        }
        function cleanup() {
            if (loader.item && loader.item.popup && loader.item.popup.visible)
                loader.item.popup.close()
            loader.source = ""
        }

        // Loads a scene and waits for its popup to be open.
        function scene(name) {
            loader.source = Qt.resolvedUrl("../gallery/scenes/" + name + ".qml")
            verify(loader.item !== null, name + " did not load")
            const popup = loader.item.popup
            verify(popup)
            tryVerify(function() { return popup.opened })
            finishedSpy.target = popup
            return loader.item
        }
        function tabs(count) {
            const seen = []
            for (let i = 0; i < count; ++i) {
                keyClick(Qt.Key_Tab)
                const item = stage.Window.activeFocusItem
                seen.push(item ? item.objectName : "")
            }
            return seen
        }

        function test_dialogs_data() {
            return [
                { tag: "three buttons, Cancel", scene: "DialogThreeButtons", tabs: 2,
                  order: ["session-expired-login-again", "session-expired-cancel"],
                  key: Qt.Key_Return, result: false, log: ["secondary", "dismiss"] },
                { tag: "three buttons, Skip", scene: "DialogThreeButtons", tabs: 3,
                  order: ["session-expired-login-again", "session-expired-cancel", "session-expired-skip"],
                  key: Qt.Key_Enter, result: false, log: ["dismiss"] },
                { tag: "three buttons, around to Login Again", scene: "DialogThreeButtons", tabs: 4,
                  order: ["session-expired-login-again", "session-expired-cancel", "session-expired-skip",
                          "session-expired-login-again"],
                  key: Qt.Key_Return, result: true, log: ["confirm", "dismiss"] },
                { tag: "two buttons, Login Again", scene: "DialogTwoButtons", tabs: 1,
                  order: ["session-expired-login-again"],
                  key: Qt.Key_Return, result: true, log: ["confirm", "dismiss"] },
                { tag: "two buttons, Skip", scene: "DialogTwoButtons", tabs: 2,
                  order: ["session-expired-login-again", "session-expired-skip"],
                  key: Qt.Key_Space, result: false, log: ["dismiss"] },
                { tag: "two buttons, Escape", scene: "DialogTwoButtons", tabs: 0, order: [],
                  key: Qt.Key_Escape, result: false, log: ["dismiss"] }
            ]
        }
        function test_dialogs(data) {
            const page = scene(data.scene)
            compare(tabs(data.tabs), data.order)
            keyClick(data.key)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], data.result)
            compare(page.log, data.log)
        }

        function test_sheets_data() {
            return [
                { tag: "info sheet, Close", scene: "InfoSheet",
                  order: ["sheet-scroll-body", "sheet-close-button"], key: Qt.Key_Return, result: undefined },
                { tag: "info sheet, Escape", scene: "InfoSheet", order: [], key: Qt.Key_Escape, result: undefined },
                { tag: "action sheet, Remove device", scene: "ActionSheet", order: ["remove-device"],
                  key: Qt.Key_Enter, result: "remove" },
                { tag: "action sheet, Escape", scene: "ActionSheet", order: [], key: Qt.Key_Escape, result: undefined }
            ]
        }
        function test_sheets(data) {
            scene(data.scene)
            compare(tabs(data.order.length), data.order)
            // Around again to the same stops.
            compare(tabs(data.order.length), data.order)
            keyClick(data.key)
            tryCompare(finishedSpy, "count", 1)
            compare(finishedSpy.signalArguments[0][0], data.result)
        }

        // The info sheet's long message is read with the keyboard too.
        function test_infoSheetScrollsFromTheKeyboard() {
            const page = scene("InfoSheet")
            compare(tabs(1), ["sheet-scroll-body"])
            const body = page.popup.contentItem.Window.activeFocusItem
            compare(body.contentY, 0)
            keyClick(Qt.Key_Down)
            verify(body.contentY > 0)
            keyClick(Qt.Key_End)
            compare(body.contentY, body.contentHeight - body.height)
            keyClick(Qt.Key_PageUp)
            verify(body.contentY < body.contentHeight - body.height)
            keyClick(Qt.Key_Home)
            compare(body.contentY, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(finishedSpy, "count", 1)
        }
    }
}
