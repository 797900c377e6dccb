import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// A small information button naming the current route mode; pressing it
// opens the chooser unless a change of mode is under way.
Item {
    id: control
    objectName: "route-mode-control"

    property bool global: false
    property bool busy: false
    property string smartName
    property string globalName
    property string title
    // Opens the route-mode chooser.
    property var openAction: null

    readonly property string tipText: title + " · " + (global ? globalName : smartName)

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    AbstractButton {
        id: button
        objectName: "route-mode-info"
        anchors.centerIn: parent
        implicitWidth: 36
        implicitHeight: 36
        enabled: !control.busy
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: control.tipText
        ToolTip.visible: hovered
        ToolTip.text: control.tipText
        onClicked: if (!control.busy && typeof control.openAction === "function") control.openAction()
        background: Rectangle {
            radius: width / 2
            color: button.enabled && button.pressed ? AppTheme.alpha(AppTheme.primary, 0.16)
                 : button.enabled && button.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
            FocusRing { visible: button.visualFocus }
        }
        contentItem: AppIcon {
            glyph: AppIcons.info
            size: ResponsiveLayout.scaledIcon(18)
            color: button.enabled ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.38)
        }
    }
}
