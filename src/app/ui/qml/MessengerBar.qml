import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A floating message bar: the kind's icon, the message (two lines at most,
// cut with an ellipsis) and an optional action button.
Rectangle {
    id: bar

    property string message
    property var icon: AppIcons.info
    property color background: AppTheme.primary
    property color foreground: AppTheme.onPrimary
    property string actionLabel

    signal actionPressed()

    objectName: "messenger-bar"
    radius: ResponsiveLayout.scaled(10)
    color: background
    implicitHeight: row.implicitHeight + 2 * ResponsiveLayout.scaled(12)

    SoftShadow {
        target: bar
        color: "#000000"
        strength: 0.18
        blur: ResponsiveLayout.scaled(10)
        offsetY: ResponsiveLayout.scaled(3)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: ResponsiveLayout.scaled(16)
        anchors.rightMargin: ResponsiveLayout.scaled(bar.actionLabel.length > 0 ? 8 : 16)
        anchors.topMargin: ResponsiveLayout.scaled(12)
        anchors.bottomMargin: ResponsiveLayout.scaled(12)
        spacing: ResponsiveLayout.scaled(12)

        AppIcon {
            objectName: "messenger-icon"
            glyph: bar.icon
            color: bar.foreground
            size: ResponsiveLayout.scaledIcon(18)
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            objectName: "messenger-text"
            text: bar.message
            color: bar.foreground
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: ResponsiveLayout.bodyFont()
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        Rectangle {
            id: actionButton
            objectName: "messenger-action"
            visible: bar.actionLabel.length > 0
            radius: ResponsiveLayout.scaled(8)
            color: actionArea.pressed ? AppTheme.alpha(bar.foreground, 0.16)
                 : actionArea.containsMouse ? AppTheme.alpha(bar.foreground, 0.08) : "transparent"
            implicitWidth: actionText.implicitWidth + 2 * ResponsiveLayout.scaled(12)
            implicitHeight: actionText.implicitHeight + 2 * ResponsiveLayout.scaled(8)
            Layout.alignment: Qt.AlignVCenter

            Text {
                id: actionText
                anchors.centerIn: parent
                text: bar.actionLabel
                textFormat: Text.PlainText
                color: bar.foreground
                font.pixelSize: ResponsiveLayout.bodyFont()
                font.weight: Font.Bold
            }
            MouseArea {
                id: actionArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.actionPressed()
            }
        }
    }
}
