import QtQuick
import Lumvaren.Ui

// A plain card on the surface colour with a soft primary-tinted shadow. With
// `tappable` it is a tap target that gives the tap feedback and emits tapped().
Item {
    id: root

    default property alias contentData: inner.data
    property bool tappable: false
    // Outer margin as edge insets, or null.
    property var margin: null

    signal tapped()

    readonly property real marginLeft: margin ? margin.left : 0
    readonly property real marginTop: margin ? margin.top : 0
    readonly property real marginRight: margin ? margin.right : 0
    readonly property real marginBottom: margin ? margin.bottom : 0
    readonly property var insets: ResponsiveLayout.scaledAllPadding(16)

    implicitWidth: 320
    implicitHeight: inner.childrenRect.height + insets.top + insets.bottom + marginTop + marginBottom

    Rectangle {
        id: card
        x: root.marginLeft
        y: root.marginTop
        width: root.width - root.marginLeft - root.marginRight
        height: root.height - root.marginTop - root.marginBottom
        color: AppTheme.surface
        radius: ResponsiveLayout.scaledRadius(12)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.primary, 0.14)

        SoftShadow {
            target: card
            color: AppTheme.primary
            strength: 0.055
            blur: ResponsiveLayout.scaled(14)
            offsetY: ResponsiveLayout.scaled(4)
        }
        Rectangle {
            id: splash
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.primary
            opacity: tapArea.pressed ? 0.10 : tapArea.containsMouse ? 0.04 : 0
            Behavior on opacity { NumberAnimation { duration: 120 } }
        }
        MouseArea {
            id: tapArea
            anchors.fill: parent
            enabled: root.tappable
            hoverEnabled: root.tappable
            cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: {
                Haptics.tap()
                root.tapped()
            }
        }
        Item {
            id: inner
            x: root.insets.left
            y: root.insets.top
            width: card.width - root.insets.left - root.insets.right
            height: childrenRect.height
        }
    }
}
