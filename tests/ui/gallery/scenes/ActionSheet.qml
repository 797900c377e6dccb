import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A sheet in the shared frame with a list body and an action that closes it
// with "remove".
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    property var popup: null

    Component {
        id: body
        AppListView {
            padding: ResponsiveLayout.scaled(20)
            spacing: 12
            InfoRow { width: parent.width; label: "Device"; valueText: "Desktop-7F3A" }
            InfoRow { width: parent.width; label: "System"; valueText: "Windows 11 23H2" }
            InfoRow { width: parent.width; label: "Serial"; valueText: "SECRET-1" }
            InfoRow { width: parent.width; label: "Last seen"; valueText: "2026-01-01 12:00" }
        }
    }
    Component {
        id: action
        AppButton {
            property var sheet: null
            objectName: "remove-device"
            label: "Remove device"
            destructive: true
            leadingIcon: AppIcons.trash
            onClicked: if (sheet) sheet.pop("remove")
        }
    }
    Component.onCompleted: popup = Sheets.showActionSheet(body, scene, action, AppIcons.laptop, "Device details",
                                                  { accentColor: AppTheme.secondary })
}
