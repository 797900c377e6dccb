import QtQuick
import Lumvaren.Ui

// A scrolling page with a pull-down refresh: side padding 28 from 760 wide
// on (16 below), 16 above and 24 below the content, which is centred and at
// most 1180 wide.
Rectangle {
    id: page

    default property alias content: contentColumn.data
    property alias refreshOperation: pull.refreshOperation
    property alias spacing: contentColumn.spacing
    readonly property alias controller: pull
    readonly property alias flickable: flick

    readonly property real sidePadding: PageLayout.refreshPageSidePadding(width)
    readonly property real contentWidth: PageLayout.refreshPageContentWidth(width)

    color: AppTheme.scaffoldBackground

    PullToRefresh {
        id: pull
        discThreshold: 0
    }

    PointerListener {
        anchors.fill: parent
        onPointerDown: (pointer, x, y) => pull.onPointerDown(pointer, y)
        onPointerMove: (pointer, x, y) => pull.onPointerMove(pointer, y)
        onPointerUp: pointer => pull.onPointerUp(pointer)
        onPointerCancel: pointer => pull.onPointerCancel(pointer)

        Flickable {
            id: flick
            anchors.fill: parent
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: contentColumn.height + 16 + 24
            onContentYChanged: pull.onScrollNotification(contentY - originY)

            SpacedColumn {
                id: contentColumn
                objectName: "refresh-page-content"
                x: (flick.width - width) / 2
                y: 16
                width: page.contentWidth
                height: implicitHeight
            }
        }
    }

    // The refresh indicator: a spinner on a small disc that follows the pull
    // and rests 40 below the top while refreshing.
    Rectangle {
        objectName: "refresh-page-indicator"
        readonly property real travel: Math.min(pull.pullOffset, 100) * 0.4
        visible: pull.pullOffset > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: travel - height / 2
        width: 40
        height: 40
        radius: 20
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.outline, 0.2)
        opacity: Math.min(1, pull.pullOffset / 60)
        // Made on the first pull, and found by address: neither the spinner
        // nor its shapes module is loaded for a page nobody pulls.
        Loader {
            anchors.centerIn: parent
            active: pull.pullOffset > 0 || pull.refreshing
            source: "LoadingSpinner.qml"
            onLoaded: {
                item.size = 22
                item.strokeWidth = 2.5
                item.running = Qt.binding(function() { return pull.refreshing })
            }
        }
    }
}
