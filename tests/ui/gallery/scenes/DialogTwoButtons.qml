import QtQuick
import Lumvaren.Ui

// The session-expired dialog with two buttons over a page. `log` records
// the operations the dialog ran, for the keyboard test.
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    property var popup: null
    property var log: []

    PlainText { anchors.centerIn: parent; text: "Page behind the dialog" }
    Component.onCompleted: popup = Sheets.showSessionExpiredDialog(scene, false,
        null,
        function() { scene.log.push("confirm") },
        function() { scene.log.push("dismiss") })
}
