import QtQuick
import QtQuick.Controls.Basic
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
    // Escape pressed on the focused action.
    signal actionEscaped()
    readonly property alias actionButton: actionButton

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
        objectName: "messenger-row"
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
        Button {
            id: actionButton
            objectName: "messenger-action"
            visible: bar.actionLabel.length > 0
            text: bar.actionLabel
            // Takes focus from the keyboard; a mouse press leaves the focus
            // where it is (in an open sheet or dialog, say).
            focusPolicy: Qt.TabFocus
            Accessible.name: bar.actionLabel
            leftPadding: ResponsiveLayout.scaled(12)
            rightPadding: ResponsiveLayout.scaled(12)
            topPadding: ResponsiveLayout.scaled(8)
            bottomPadding: ResponsiveLayout.scaled(8)
            Layout.alignment: Qt.AlignVCenter
            onClicked: bar.actionPressed()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            Keys.onEscapePressed: bar.actionEscaped()

            background: Rectangle {
                radius: ResponsiveLayout.scaled(8)
                color: actionButton.down ? AppTheme.alpha(bar.foreground, 0.16)
                     : actionButton.hovered ? AppTheme.alpha(bar.foreground, 0.08) : "transparent"
                border.width: actionButton.visualFocus ? 2 : 0
                border.color: bar.foreground
            }
            contentItem: Text {
                text: actionButton.text
                textFormat: Text.PlainText
                color: bar.foreground
                font.pixelSize: ResponsiveLayout.bodyFont()
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
