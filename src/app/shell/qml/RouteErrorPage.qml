import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.Shell

// What the router shows for a path it does not know.
Rectangle {
    id: page
    property var entry: ({})
    objectName: "page-error"
    color: AppTheme.surface
    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "404"
            color: AppTheme.primary
            font.pixelSize: 40
            font.weight: Font.Bold
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: page.entry.location || ""
            textFormat: Text.PlainText
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 14
        }
        AppButton {
            objectName: "page-error-home"
            Layout.alignment: Qt.AlignHCenter
            label: "Lumvaren"
            onClicked: AppRouter.go("/dashboard")
        }
    }
}
