import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// The profile's theme switch: the light label, the switch, the dark label.
// The active label is bold in the main text colour, the other one plain in
// the secondary colour; a tap on the other label or on the switch asks for
// the other theme (`toggleRequested`), as do Space and Enter. The active
// label does not react. Each label stays on one line and shrinks to fit.
Control {
    id: control

    property bool dark: false
    signal toggleRequested()

    function toggle() {
        Haptics.tap()
        toggleRequested()
    }

    focusPolicy: Qt.StrongFocus
    implicitWidth: 200
    implicitHeight: ResponsiveLayout.scaled(56)
    padding: ResponsiveLayout.scaled(12)
    Accessible.role: Accessible.CheckBox
    Accessible.name: AppLocalizations.dark
    Accessible.checkable: true
    Accessible.checked: dark
    Keys.onSpacePressed: toggle()
    Keys.onReturnPressed: toggle()
    Keys.onEnterPressed: toggle()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: AppTheme.alpha(AppTheme.onSurface, 0.04)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.35)
        FocusRing { visible: control.visualFocus }
    }

    // A label; a tap on it asks for its theme unless it is the active one.
    component ThemeLabel: Text {
        id: label
        property bool active: false
        signal picked()
        Layout.fillWidth: true
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        maximumLineCount: 1
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        font.pixelSize: ResponsiveLayout.scaledFont(15)
        font.weight: active ? Font.DemiBold : Font.Normal
        color: active ? AppTheme.onSurface : AppTheme.onSurfaceVariant
        TapHandler {
            enabled: !label.active
            onTapped: label.picked()
        }
    }

    contentItem: RowLayout {
        spacing: ResponsiveLayout.scaled(10)
        ThemeLabel {
            objectName: "profile-theme-light"
            text: AppLocalizations.light
            active: !control.dark
            horizontalAlignment: Text.AlignRight
            onPicked: control.toggle()
        }
        Rectangle {
            objectName: "profile-theme-track"
            implicitWidth: 52
            implicitHeight: 28
            radius: 14
            color: control.dark ? AppTheme.alpha(AppTheme.primary, 0.3) : AppTheme.alpha(AppTheme.onSurface, 0.12)
            Rectangle {
                width: 24; height: 24; radius: 12; y: 2
                x: control.dark ? 26 : 2
                color: AppTheme.surface
                Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.InOutCubic } }
                AppIcon {
                    anchors.centerIn: parent
                    size: 12
                    glyph: control.dark ? AppIcons.darkTheme : AppIcons.lightTheme
                    color: AppTheme.primary
                }
            }
            TapHandler { onTapped: control.toggle() }
        }
        ThemeLabel {
            objectName: "profile-theme-dark"
            text: AppLocalizations.dark
            active: control.dark
            horizontalAlignment: Text.AlignLeft
            onPicked: control.toggle()
        }
    }
}
