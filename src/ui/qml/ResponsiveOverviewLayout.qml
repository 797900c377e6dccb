import QtQuick
import Lumvaren.Ui

// An overview page: the header; two panes (left top above left bottom,
// beside right; 6 : 4 from 740 wide); then the side component at most 340
// wide at the start (the left, or the right when mirrored), or an empty box.
// 24 between the three parts.
SpacedColumn {
    id: root

    property Item header: null
    property Item leftTop: null
    property Item leftBottom: null
    property Item rightPane: null
    property Item side: null

    spacing: 24
    height: implicitHeight

    PaneSlot { objectName: "overview-header"; content: root.header }
    ResponsiveTwoPane {
        objectName: "overview-panes"
        firstFlex: 6
        secondFlex: 4
        breakpoint: PageLayout.overviewBreakpoint
        height: implicitHeight
        first: SpacedColumn {
            spacing: 16
            height: implicitHeight
            PaneSlot { content: root.leftTop }
            PaneSlot { content: root.leftBottom }
        }
        second: PaneSlot { content: root.rightPane }
    }
    Item {
        objectName: "overview-side"
        implicitHeight: root.side ? sideSlot.height : 0
        height: implicitHeight
        PaneSlot {
            id: sideSlot
            anchors.left: parent.left // the start: the right in a right-to-left layout
            width: Math.min(parent.width, PageLayout.overviewSideMaxWidth)
            content: root.side
        }
    }
}
