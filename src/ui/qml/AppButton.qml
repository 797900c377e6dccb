import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// The app's full-width button, scaled(52) high with a bold label. Primary is
// filled, otherwise tonal; destructive uses the error colours. A disabled
// button (enabled: false) is drawn faded and ignores presses. Tab reaches
// it; Space, Enter and Return press it.
Button {
    id: button

    // The label, also the button's accessible name.
    property string label
    property bool primary: true
    property bool destructive: false
    // Background override; transparent for none.
    property color colorOverride: "transparent"
    // Optional leading glyph of the icon font.
    property var leadingIcon: null
    readonly property bool hasOverride: colorOverride.a > 0

    readonly property color backgroundColor: destructive
        ? (hasOverride ? colorOverride : AppTheme.alpha(AppTheme.error, 0.10))
        : primary ? (hasOverride ? colorOverride : AppTheme.primary)
                  : (hasOverride ? colorOverride : AppTheme.secondaryContainer)
    readonly property color foregroundColor: destructive ? AppTheme.error
        : primary ? AppTheme.onPrimary : AppTheme.onSecondaryContainer
    // What the background is filled with: the colours above, or faded when
    // disabled.
    readonly property color fillColor: enabled ? backgroundColor : AppTheme.alpha(AppTheme.onSurface, 0.12)

    text: label
    implicitWidth: 320
    implicitHeight: ResponsiveLayout.scaled(52)
    Layout.fillWidth: true
    padding: ResponsiveLayout.scaled(16)
    topPadding: 0
    bottomPadding: 0
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    onClicked: Haptics.tap()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(12)
        color: button.fillColor

        // Hover and press veil in the label's colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.foregroundColor
            opacity: button.down ? 0.14 : button.hovered ? 0.07 : 0
        }
        FocusRing { visible: button.visualFocus }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
            spacing: ResponsiveLayout.scaled(8)

            // Made only for a button with a glyph: an empty icon would still
            // set up a font (the system's fallback, the dearest to find).
            Loader {
                id: leading
                active: button.leadingIcon !== null && button.leadingIcon !== undefined
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: AppIcon {
                    glyph: button.leadingIcon
                    size: ResponsiveLayout.scaledIcon(16)
                    color: labelText.color
                }
            }
            Text {
                id: labelText
                objectName: "app-button-label"
                width: Math.min(implicitWidth,
                                row.parent.width - (leading.visible ? leading.width + row.spacing : 0))
                text: button.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: button.enabled ? button.foregroundColor : AppTheme.alpha(AppTheme.onSurface, 0.38)
                font.pixelSize: ResponsiveLayout.scaledFont(15)
                font.weight: Font.Bold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
