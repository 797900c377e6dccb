import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A page's title and optional subtitle with trailing components (children)
// on the right, vertically centred.
RowLayout {
    id: header

    property string title
    property string subtitle
    default property alias trailing: trailingRow.data

    spacing: ResponsiveLayout.scaled(12)

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 0
        PlainText {
            objectName: "page-header-title"
            visible: header.title.length > 0
            text: header.title
            font.pixelSize: 24
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        PlainText {
            objectName: "page-header-subtitle"
            visible: header.subtitle.length > 0
            text: header.subtitle
            color: AppTheme.onSurfaceVariant
            font.pixelSize: AppTheme.bodySmallSize
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: header.title.length > 0 ? 4 : 0
        }
    }
    Row {
        id: trailingRow
        Layout.alignment: Qt.AlignVCenter
        spacing: ResponsiveLayout.scaled(8)
    }
}
