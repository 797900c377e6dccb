import QtQuick
import Lumvaren.Ui

// The outline that shows which control has keyboard focus: put it inside the
// control's background and show it while the control's visualFocus is set.
Rectangle {
    property Item target: parent
    readonly property real gap: 3

    anchors.fill: target
    anchors.margins: -gap
    radius: (target && target.radius !== undefined ? target.radius : 0) + gap
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    Accessible.ignored: true
}
