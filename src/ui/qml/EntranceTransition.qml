import QtQuick
import Lumvaren.Ui

// Brings its children in with the screens' entrance: fade, a slide up from
// 20 % of its height lower and, with `zoom`, a slight overshooting zoom.
// Starts when created; `slow` makes the run 800 ms instead of 500 ms.
Item {
    id: root

    default property alias contentData: holder.data
    property bool slow: false
    property bool zoom: false
    readonly property alias animation: entrance

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    EntranceAnimation { id: entrance }
    Component.onCompleted: slow ? entrance.initEntranceSlow()
                                : zoom ? entrance.initEntranceScaled() : entrance.initEntrance()

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: entrance.fade
        scale: root.zoom ? entrance.scale : 1.0
        transform: Translate { y: entrance.slide * root.height }
    }
}
