import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// A round icon button of the referral page (copy, share, refresh): reached
// with Tab, pressed with Space, Enter or Return, named for screen readers.
AbstractButton {
    id: button

    property var glyph: AppIcons.copy
    property color iconColor: AppTheme.primary
    property string accessibleName

    implicitWidth: ResponsiveLayout.scaled(36)
    implicitHeight: implicitWidth
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    ToolTip.visible: hovered && accessibleName.length > 0
    ToolTip.text: accessibleName
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: AppIcon {
        glyph: button.glyph
        size: ResponsiveLayout.scaledIcon(18)
        color: button.iconColor
    }
    background: Rectangle {
        radius: width / 2
        color: button.down ? AppTheme.alpha(button.iconColor, 0.16)
                           : button.hovered ? AppTheme.alpha(button.iconColor, 0.08) : "transparent"
        FocusRing { visible: button.visualFocus }
    }
}
