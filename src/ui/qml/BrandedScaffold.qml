import QtQuick
import QtQuick.Shapes
import Lumvaren.Ui

// A page on the brand backdrop: a diagonal tint, a ring-and-shield watermark
// running off the top-right corner and a faint ring on the left. The body
// (children) fills the page above them.
Rectangle {
    id: scaffold

    default property alias body: bodyArea.data
    property color backgroundColor: AppTheme.scaffoldBackground

    readonly property bool dark: AppTheme.dark

    color: backgroundColor
    clip: true

    Component.onCompleted: ResponsiveLayout.init(scaffold)

    Shape {
        objectName: "branded-backdrop"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: scaffold.width; y2: scaffold.height
                GradientStop {
                    position: 0
                    color: AppTheme.over(AppTheme.primary, scaffold.dark ? 0.11 : 0.065, scaffold.backgroundColor)
                }
                GradientStop { position: 0.52; color: scaffold.backgroundColor }
                GradientStop {
                    position: 1
                    color: AppTheme.over(AppTheme.secondary, scaffold.dark ? 0.06 : 0.045, scaffold.backgroundColor)
                }
            }
            startX: 0; startY: 0
            PathLine { x: scaffold.width; y: 0 }
            PathLine { x: scaffold.width; y: scaffold.height }
            PathLine { x: 0; y: scaffold.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Item {
        id: watermark
        objectName: "branded-watermark"
        readonly property real side: ResponsiveLayout.scaled(260)
        width: side
        height: side
        // Runs off the top corner at the end (top-left when mirrored).
        anchors.top: parent.top
        anchors.topMargin: ResponsiveLayout.scaled(-78)
        anchors.right: parent.right
        anchors.rightMargin: ResponsiveLayout.scaled(-68)
        opacity: scaffold.dark ? 0.16 : 0.13
        enabled: false

        Repeater {
            model: [248, 176, 104]
            Rectangle {
                readonly property real diameter: ResponsiveLayout.scaled(modelData)
                anchors.centerIn: parent
                width: diameter
                height: diameter
                radius: diameter / 2
                color: "transparent"
                border.color: AppTheme.primary
                border.width: ResponsiveLayout.scaled(1.2)
            }
        }
        AppIcon {
            anchors.centerIn: parent
            glyph: AppIcons.privacy
            color: AppTheme.primary
            size: ResponsiveLayout.scaledIcon(42)
        }
    }

    Rectangle {
        objectName: "branded-ring"
        readonly property real diameter: ResponsiveLayout.scaled(180)
        anchors.left: parent.left
        anchors.leftMargin: ResponsiveLayout.scaled(-105)
        anchors.top: parent.top
        anchors.topMargin: ResponsiveLayout.scaled(112)
        width: diameter
        height: diameter
        radius: diameter / 2
        color: "transparent"
        border.color: AppTheme.alpha(AppTheme.secondary, scaffold.dark ? 0.07 : 0.09)
        border.width: ResponsiveLayout.scaled(2)
        enabled: false
    }

    Item {
        id: bodyArea
        objectName: "branded-body"
        // Desktop windows have no system insets: the safe area is the page.
        anchors.fill: parent
    }
}
