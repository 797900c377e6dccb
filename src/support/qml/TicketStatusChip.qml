import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A ticket's status: its icon and label in the status colour on a tint of it.
Rectangle {
    id: chip
    property string label
    property color tint: "#9E9E9E"
    property string icon: "question"

    implicitWidth: content.implicitWidth + ResponsiveLayout.scaled(16)
    implicitHeight: content.implicitHeight + ResponsiveLayout.scaled(8)
    radius: ResponsiveLayout.scaled(8)
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)

    RowLayout {
        id: content
        anchors.centerIn: parent
        spacing: ResponsiveLayout.scaled(4)
        AppIcon { glyph: AppIcons[chip.icon]; color: chip.tint; size: ResponsiveLayout.scaled(12) }
        PlainText {
            objectName: "ticket-status-text"
            text: chip.label
            color: chip.tint
            font.pixelSize: ResponsiveLayout.scaledFont(11)
            font.weight: Font.Bold
        }
    }
}
