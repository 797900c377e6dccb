import QtQuick
import Lumvaren.Ui

Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground
    PlainText { anchors.centerIn: parent; text: "Page behind the dialog" }
    Component.onCompleted: Sheets.showSessionExpiredDialog(scene, true, function() {}, function() {}, function() {})
}
