import QtQuick
import Lumvaren.Ui

// The outline that shows which control has keyboard focus: put it inside the
// control's background and show it while the control's visualFocus is set.
// It stands `gap` outside the control; a control against the window's edge
// (the bottom bar's tabs) draws it inside with a negative gap.
Rectangle {
    objectName: "focus-ring"
    property Item target: parent
    property real gap: PageLayout.focusRingGap

    anchors.fill: target
    anchors.margins: -gap
    radius: Math.max(0, (target && target.radius !== undefined ? target.radius : 0) + gap)
    color: "transparent"
    border.width: 2
    border.color: AppTheme.primary
    Accessible.ignored: true
}
