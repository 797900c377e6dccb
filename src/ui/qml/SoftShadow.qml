import QtQuick

// A soft drop shadow behind `target`, drawn as a few widening translucent
// outlines of its rounded shape (no effect modules needed). Place it as a
// child of the target; it draws beneath the target's content.
Item {
    id: shadow

    required property Item target
    property color color: "#000000"
    // Total opacity of the shadow's core.
    property real strength: 0.1
    property real blur: 8
    property real offsetX: 0
    property real offsetY: 2
    readonly property int layers: 4

    x: offsetX
    y: offsetY
    width: target.width
    height: target.height
    z: -1

    Repeater {
        model: shadow.layers
        Rectangle {
            readonly property real grow: shadow.blur * (index + 1) / shadow.layers / 2
            x: -grow
            y: -grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: (shadow.target.radius || 0) + grow
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b,
                           shadow.strength / shadow.layers)
        }
    }
}
