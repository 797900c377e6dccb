import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// The app's full-width button, scaled(52) high with a bold label. Primary is
// filled, otherwise tonal; destructive uses the error colours. A disabled
// button (enabled: false) is drawn faded and ignores presses.
Rectangle {
    id: button

    property string label
    property bool primary: true
    property bool destructive: false
    // Background override; transparent for none.
    property color colorOverride: "transparent"
    // Optional leading icon.
    property var icon: null
    readonly property bool hasOverride: colorOverride.a > 0
    readonly property bool pressed: area.pressed

    signal clicked()

    readonly property color backgroundColor: destructive
        ? (hasOverride ? colorOverride : AppTheme.alpha(AppTheme.error, 0.10))
        : primary ? (hasOverride ? colorOverride : AppTheme.primary)
                  : (hasOverride ? colorOverride : AppTheme.secondaryContainer)
    readonly property color foregroundColor: destructive ? AppTheme.error
        : primary ? AppTheme.onPrimary : AppTheme.onSecondaryContainer

    implicitWidth: 320
    implicitHeight: ResponsiveLayout.scaled(52)
    Layout.fillWidth: true
    radius: ResponsiveLayout.scaledRadius(12)
    color: enabled ? backgroundColor : AppTheme.alpha(AppTheme.onSurface, 0.12)
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: button.foregroundColor
        opacity: area.pressed ? 0.14 : area.containsMouse || button.activeFocus ? 0.07 : 0
    }

    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 2 * ResponsiveLayout.scaled(16))
        spacing: ResponsiveLayout.scaled(8)

        AppIcon {
            id: leading
            visible: button.icon !== null && button.icon !== undefined
            glyph: button.icon
            size: ResponsiveLayout.scaledIcon(16)
            color: labelText.color
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: labelText
            width: Math.min(implicitWidth,
                            button.width - 2 * ResponsiveLayout.scaled(16)
                            - (leading.visible ? leading.width + parent.spacing : 0))
            text: button.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: button.enabled ? button.foregroundColor : AppTheme.alpha(AppTheme.onSurface, 0.38)
            font.pixelSize: ResponsiveLayout.scaledFont(15)
            font.weight: Font.Bold
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.activate()
    }
    Keys.onReturnPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        if (!enabled)
            return
        Haptics.tap()
        clicked()
    }
}
