import QtQuick
import Lumvaren.Ui

// A vertical list of fixed children with the app's scrolling: no overscroll
// and no scrollbar. A child that takes the keyboard focus is scrolled into
// view.
Flickable {
    id: list

    default property alias contentData: column.data
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property alias spacing: column.spacing

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    contentWidth: width
    contentHeight: column.implicitHeight + topPadding + bottomPadding

    // Sets the four paddings from edge insets (ResponsiveLayout's helpers).
    function setPadding(insets) {
        leftPadding = insets.left
        topPadding = insets.top
        rightPadding = insets.right
        bottomPadding = insets.bottom
    }

    // Scrolls just far enough to show `item`, when it lies in the list.
    function ensureVisible(item) {
        let inside = item
        while (inside && inside !== column)
            inside = inside.parent
        if (!inside)
            return
        const top = item.mapToItem(list.contentItem, 0, 0).y
        const bottom = top + item.height
        const maxY = Math.max(0, contentHeight - height)
        if (top < contentY)
            contentY = Math.max(0, top - topPadding)
        else if (bottom > contentY + height)
            contentY = Math.min(maxY, bottom + bottomPadding - height)
    }

    Connections {
        target: list.Window.window
        function onActiveFocusItemChanged() { list.ensureVisible(list.Window.activeFocusItem) }
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.leftMargin: list.leftPadding
        y: list.topPadding
        width: list.width - list.leftPadding - list.rightPadding
    }
}
