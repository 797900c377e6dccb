import QtQuick
import QtQuick.Shapes
import Lumvaren.Ui

// A circular progress indicator centred in a square of `size`. Callers use
// (24, 2.5), (16, 2; white inside filled buttons) and (48, 3.5).
Item {
    id: spinner

    property real size: 24
    property color color: AppTheme.primary
    property real strokeWidth: 2.5
    property bool running: visible

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: ring
        anchors.centerIn: parent
        width: spinner.size
        height: spinner.size
        antialiasing: true
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - spinner.strokeWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
