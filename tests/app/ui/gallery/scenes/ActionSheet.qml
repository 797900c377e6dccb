import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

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
        AppButton { property var sheet: null; label: "Remove device"; destructive: true; icon: AppIcons.trash }
    }
    Component.onCompleted: Sheets.showActionSheet(body, scene, action, AppIcons.laptop, "Device details",
                                                  { accentColor: AppTheme.secondary })
}
