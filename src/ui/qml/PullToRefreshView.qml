import QtQuick
import Lumvaren.Ui

// Wraps scrolling content (a Flickable or list) so that dragging it down from
// its top with the mouse or a finger runs `refreshOperation`, with the branded
// indicator growing in the gap above the content.
Item {
    id: view

    default property alias content: contentHolder.data
    // Function returning a promise (or anything with then()); see PullToRefresh.
    property alias refreshOperation: pull.refreshOperation
    property url logoSource: ""
    property string pullText: "Pull to refresh"
    property string releaseText: "Release to refresh"
    property string refreshingText: "Refreshing..."
    readonly property alias controller: pull

    clip: true

    PullToRefresh {
        id: pull
        discThreshold: ResponsiveLayout.scaled(56)
    }

    // The first child that scrolls reports its position.
    readonly property Item scroller: {
        for (let i = 0; i < contentHolder.children.length; ++i) {
            const child = contentHolder.children[i]
            if (child.contentY !== undefined)
                return child
        }
        return null
    }
    Connections {
        target: view.scroller
        function onContentYChanged() { pull.onScrollNotification(view.scroller.contentY - view.scroller.originY) }
    }

    PointerListener {
        id: listener
        anchors.fill: parent
        onPointerDown: (pointer, x, y) => pull.onPointerDown(pointer, y)
        onPointerMove: (pointer, x, y) => pull.onPointerMove(pointer, y)
        onPointerUp: pointer => pull.onPointerUp(pointer)
        onPointerCancel: pointer => pull.onPointerCancel(pointer)

        Item {
            id: contentHolder
            objectName: "pull-to-refresh-content"
            width: parent.width
            height: parent.height
            y: pull.pullOffset
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i) {
                    children[i].width = Qt.binding(function() { return contentHolder.width })
                    children[i].height = Qt.binding(function() { return contentHolder.height })
                }
            }
        }
    }

    Rectangle {
        id: strip
        objectName: "pull-to-refresh-strip"
        width: parent.width
        height: pull.pullOffset
        visible: height > 0
        clip: true
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.dark ? Qt.rgba(13 / 255, 13 / 255, 13 / 255, 1) : Qt.rgba(245 / 255, 247 / 255, 250 / 255, 1) }
            GradientStop { position: 1; color: AppTheme.dark ? Qt.rgba(26 / 255, 26 / 255, 26 / 255, 1) : "#FFFFFF" }
        }

        // The disc with its glow, and the text below the glow. The glow
        // shrinks where the strip is too low for it, so that nothing is cut
        // at the strip's top and the text never sits on the glow.
        Item {
            id: indicator
            objectName: "pull-to-refresh-indicator"
            readonly property real side: ResponsiveLayout.scaled(44)
            readonly property real p: pull.progress
            readonly property real labelGap: 8
            // Kept free above and below the indicator.
            readonly property real margin: 4
            // How far the glow reaches beyond the disc as drawn for the pull.
            readonly property real fullGlow: (2 + 6 * p) + (20 + 12 * p) / 2
            readonly property real room: strip.height - 2 * margin - side
                                         - (pull.labelVisible ? labelGap + label.implicitHeight : 0)
            readonly property real glow: Math.max(0, Math.min(fullGlow, room / 2))
            // The share of the full glow drawn.
            readonly property real k: fullGlow > 0 ? glow / fullGlow : 0

            anchors.centerIn: parent
            visible: pull.indicatorVisible && pull.discVisible
            width: side + 2 * glow
            height: side + 2 * glow + (pull.labelVisible ? labelGap + label.implicitHeight : 0)

            Item {
                id: disc
                objectName: "pull-to-refresh-disc"
                readonly property real side: indicator.side
                readonly property real p: indicator.p
                x: indicator.glow
                y: indicator.glow
                width: side
                height: side
                opacity: pull.discOpacity

                // Glow: translucent discs that fade outwards.
                Repeater {
                    model: 4
                    Rectangle {
                        objectName: "pull-to-refresh-glow"
                        readonly property real spread: indicator.k
                            * ((2 + 6 * disc.p) + (20 + 12 * disc.p) * (index + 1) / 8)
                        anchors.centerIn: parent
                        width: disc.side + 2 * spread
                        height: width
                        radius: width / 2
                        color: AppTheme.alpha(pull.glowColor, 0.5 * disc.p / 4)
                    }
                }
                Rectangle {
                    visible: disc.p > 0.5 || pull.refreshing
                    x: indicator.k * (-6 - 4); y: indicator.k * (3 - 4)
                    width: disc.side + 8 * indicator.k; height: width; radius: width / 2
                    color: AppTheme.alpha(AppTheme.secondary, 0.35 * disc.p / 2)
                }
                Rectangle {
                    visible: disc.p > 0.7 || pull.refreshing
                    x: indicator.k * (6 - 4); y: indicator.k * (-3 - 4)
                    width: disc.side + 8 * indicator.k; height: width; radius: width / 2
                    color: AppTheme.alpha(AppTheme.tertiary, 0.3 * disc.p / 2)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: AppTheme.surface
                    scale: pull.discScale
                    rotation: pull.discRotation
                    // The logo fitted into the disc and clipped to its circle.
                    CircleImage {
                        id: logo
                        objectName: "pull-to-refresh-logo"
                        anchors.fill: parent
                        visible: ready
                        source: view.logoSource
                        sourceSize: Qt.size(512, 512)
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        visible: !logo.visible
                        glyph: AppIcons.privacy
                        color: AppTheme.primary
                        size: disc.side * 0.5
                    }
                }
            }
            Text {
                id: label
                objectName: "pull-to-refresh-label"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: disc.bottom
                anchors.topMargin: indicator.glow + indicator.labelGap
                visible: pull.labelVisible
                text: pull.labelKind === 2 ? view.refreshingText
                    : pull.labelKind === 1 ? view.releaseText : view.pullText
                textFormat: Text.PlainText
                color: pull.labelColor
                opacity: pull.labelOpacity
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
