import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// The round minus and plus of the checkout's quantity.
AbstractButton {
    id: step

    property var glyph: null
    property string accessibleName
    property color tint: AppTheme.primary

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    opacity: enabled ? 1 : 0.35
    background: Rectangle {
        radius: width / 2
        color: AppTheme.alpha(step.tint, step.down ? 0.25 : step.hovered ? 0.18 : 0.12)
        FocusRing { visible: step.visualFocus }
    }
    contentItem: AppIcon { glyph: step.glyph; size: 16; color: step.tint }
}
