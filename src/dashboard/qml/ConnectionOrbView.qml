import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui
import Lumvaren.Dashboard

// The circular press target of the dashboard: the pose scene of the current
// visual state, a label pill, and a press layer. It breathes (a slow scale
// pulse) while the tunnel changes state.
Item {
    id: orb
    objectName: "connection-orb"

    property string status: "STOPPED"
    property bool busy: false
    // The orb takes presses (an own name: Item.enabled stays as it is).
    property bool orbEnabled: false
    property string label
    property string actionText
    // A function, or null when the orb takes no presses.
    property var pressHandler: null

    readonly property string visualState: ConnectionVisuals.stateName(status, busy)
    readonly property color stateColor: ConnectionVisuals.colorOf(visualState)
    readonly property bool pulsing: ConnectionVisuals.pulses(visualState)
    readonly property real windowWidth: Window.window ? Window.window.width : 1000
    readonly property real windowHeight: Window.window ? Window.window.height : 800
    readonly property real diameter: ConnectionVisuals.diameter(width > 0 ? width : Infinity,
                                                                height > 0 ? height : Infinity,
                                                                windowWidth, windowHeight)
    // The pulse controller's value, eased; the orb is drawn at 0.987 + 0.026 x pulse.
    property real pulse: 0
    readonly property real pulseScale: 0.987 + 0.026 * pulse
    readonly property bool acceptsPress: orbEnabled && typeof pressHandler === "function"

    implicitWidth: 430
    implicitHeight: 430

    function applyPulse() {
        // From the inputs themselves: the derived properties may not have
        // caught up when a handler runs.
        if (ConnectionVisuals.pulses(ConnectionVisuals.stateName(status, busy))) {
            if (!breath.running)
                breath.start()
        } else {
            breath.stop()
            pulse = 0
        }
    }
    // Only a change of status or busy touches the pulse.
    onStatusChanged: applyPulse()
    onBusyChanged: applyPulse()
    Component.onCompleted: applyPulse()

    SequentialAnimation {
        id: breath
        loops: Animation.Infinite
        NumberAnimation {
            target: orb; property: "pulse"; from: 0; to: 1; duration: 1050
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: orb; property: "pulse"; from: 1; to: 0; duration: 1050
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    Item {
        id: disc
        objectName: "connection-orb-disc"
        width: orb.diameter
        height: orb.diameter
        anchors.centerIn: parent
        scale: orb.pulseScale
        Behavior on width { NumberAnimation { duration: 350 } }
        Behavior on height { NumberAnimation { duration: 350 } }

        // The rim.
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: Math.max(2, parent.width * 0.018)
            border.color: AppTheme.alpha(orb.stateColor, 0.55)
            Behavior on border.color { ColorAnimation { duration: 260 } }
        }

        // The face: the scene is a circle of its own and the pose sits
        // inside it, so nothing shows outside the rim.
        Item {
            id: face
            anchors.fill: parent
            anchors.margins: Math.max(4, parent.width * 0.03)

            ConnectionPoseScene {
                anchors.fill: parent
                round: true
                visualState: orb.visualState
            }

            // The label pill.
            Rectangle {
                id: pill
                objectName: "connection-orb-pill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: parent.height * 0.09
                width: Math.min(parent.width * 0.72, labelText.implicitWidth + 32)
                height: labelText.implicitHeight + 12
                radius: height / 2
                color: AppTheme.alpha(AppTheme.surface, 0.92)
                border.width: 1.5
                border.color: orb.stateColor
                Behavior on width { NumberAnimation { duration: 260 } }
                Behavior on border.color { ColorAnimation { duration: 260 } }

                PlainText {
                    id: labelText
                    objectName: orb.visualState + "-" + orb.label
                    anchors.centerIn: parent
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    text: orb.label
                    color: AppTheme.onSurface
                    font.pixelSize: ResponsiveLayout.textScaledFont(18, 1.1)
                    font.weight: Font.DemiBold
                    onTextChanged: fadeIn.restart()
                    NumberAnimation on opacity { id: fadeIn; from: 0; to: 1; duration: 260; running: false }
                }
            }
        }

        // The press layer.
        AbstractButton {
            id: press
            objectName: "connection-orb-button"
            anchors.fill: parent
            enabled: orb.acceptsPress
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: orb.label + ". " + orb.actionText
            onClicked: if (orb.acceptsPress) orb.pressHandler(orb)
            // The button is off while the tunnel changes and gets its focus
            // back without a keyboard reason: a keyboard user's ring stays.
            property bool keyboardFocus: false
            onVisualFocusChanged: if (visualFocus) keyboardFocus = true
            onActiveFocusChanged: if (!activeFocus && enabled) keyboardFocus = false
            onPressed: if (!visualFocus) keyboardFocus = false
            background: Rectangle {
                radius: width / 2
                color: press.pressed ? AppTheme.alpha(orb.stateColor, 0.16)
                     : press.hovered ? AppTheme.alpha(orb.stateColor, 0.06) : "transparent"
                Behavior on color { ColorAnimation { duration: 150 } }
                FocusRing {
                    objectName: "connection-orb-focus"
                    visible: press.visualFocus || (press.activeFocus && press.keyboardFocus)
                }
            }
        }
    }
}
