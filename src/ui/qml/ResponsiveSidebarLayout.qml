import QtQuick
import Lumvaren.Ui

// Main content with a side column (side top above side bottom): from 980
// wide the side column takes 30 % on the left and main 70 %; below, the side
// column comes first, above main.
ResponsiveTwoPane {
    id: root

    property Item main: null
    property Item sideTop: null
    property Item sideBottom: null

    firstFlex: 3
    secondFlex: 7
    breakpoint: PageLayout.sidebarBreakpoint
    first: sideColumn
    second: mainSlot

    SpacedColumn {
        id: sideColumn
        objectName: "sidebar-side"
        spacing: 16
        height: implicitHeight
        PaneSlot { content: root.sideTop }
        PaneSlot { content: root.sideBottom }
    }
    PaneSlot {
        id: mainSlot
        objectName: "sidebar-main"
        content: root.main
    }
}
