import QtQuick
import Lumvaren.Ui
import Lumvaren.Dashboard

// The picture inside the orb: a background that follows the theme, and the
// pose of the visual state on top, swapped with a fade and a slight zoom.
// A pose that cannot be loaded gives way to a badge.
Item {
    id: scene
    property string visualState: "disconnected"
    // Drawn as a circle (inside the orb) rather than the whole box.
    property bool round: false
    readonly property bool dark: AppTheme.dark
    readonly property real inset: round ? Math.min(width, height) * 0.16 : Math.max(8, Math.min(width, height) * 0.08)
    readonly property alias poseImage: pose
    clip: true

    // The background painter: depends only on the dark flag.
    Rectangle {
        objectName: "connection-shared-scene"
        anchors.fill: parent
        radius: scene.round ? Math.min(width, height) / 2 : 0
        gradient: Gradient {
            GradientStop { position: 0.0; color: scene.dark ? "#0E1B2E" : "#E7F1FB" }
            GradientStop { position: 1.0; color: scene.dark ? "#06101D" : "#C9DDF3" }
        }
        Rectangle {
            anchors.centerIn: parent
            width: parent.width * 0.78
            height: width
            radius: width / 2
            color: "transparent"
            border.width: Math.max(1, parent.width * 0.012)
            border.color: scene.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0.04, 0.24, 0.47, 0.10)
        }
    }

    Image {
        id: pose
        objectName: "connection-pose-" + scene.visualState
        x: scene.inset
        y: scene.inset
        width: scene.width - 2 * scene.inset
        height: scene.height - 2 * scene.inset
        source: ConnectionVisuals.poseSource(scene.visualState)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        // Decoded off the UI thread: the first frame does not wait for the
        // vector renderer (nor for its plugin to load).
        asynchronous: true
        sourceSize.width: ConnectionVisuals.decodeWidth(width, height, Screen.devicePixelRatio)
        visible: status !== Image.Error
        transformOrigin: Item.Center

        onSourceChanged: swapIn.restart()
        ParallelAnimation {
            id: swapIn
            NumberAnimation {
                target: pose; property: "opacity"; from: 0; to: 1; duration: 480
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
            }
            NumberAnimation {
                target: pose; property: "scale"; from: 0.94; to: 1; duration: 480
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
            }
        }
    }

    // Made (and its file loaded) only when the pose failed: a stand-in that
    // is never shown would still cost its glyph's font on the first frame.
    Loader {
        anchors.fill: parent
        active: pose.status === Image.Error
        source: "PoseBadge.qml"
        onLoaded: item.visualState = Qt.binding(function() { return scene.visualState })
    }
}
