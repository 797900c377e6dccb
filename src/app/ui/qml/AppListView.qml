import QtQuick
import Lumvaren.Ui

// A vertical list of fixed children with the app's scrolling: no overscroll
// and no scrollbar.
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

    Column {
        id: column
        anchors.left: parent.left
        anchors.leftMargin: list.leftPadding
        y: list.topPadding
        width: list.width - list.leftPadding - list.rightPadding
    }
}
