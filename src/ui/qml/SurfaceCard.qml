import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// A plain card on the surface colour with a soft primary-tinted shadow. With
// `tappable` it is a button that gives the tap feedback and emits tapped(),
// reached with Tab and pressed with Space, Enter or Return; `accessibleName`
// then names it for screen readers.
Item {
    id: root

    default property alias contentData: inner.data
    property bool tappable: false
    property string accessibleName
    // Outer margin as edge insets, or null.
    property var margin: null

    signal tapped()

    readonly property var insets: ResponsiveLayout.scaledAllPadding(16)

    implicitWidth: 320
    implicitHeight: inner.childrenRect.height + insets.top + insets.bottom
                    + (margin ? margin.top + margin.bottom : 0)

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.leftMargin: root.margin ? root.margin.left : 0
        anchors.topMargin: root.margin ? root.margin.top : 0
        anchors.rightMargin: root.margin ? root.margin.right : 0
        anchors.bottomMargin: root.margin ? root.margin.bottom : 0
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
        // The tap target, under the content.
        AbstractButton {
            id: tapTarget
            objectName: "surface-card-button"
            anchors.fill: parent
            enabled: root.tappable
            visible: root.tappable
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: root.accessibleName
            onClicked: {
                Haptics.tap()
                root.tapped()
            }
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Item {
                Rectangle {
                    objectName: "surface-card-splash"
                    anchors.fill: parent
                    radius: card.radius
                    color: AppTheme.primary
                    opacity: tapTarget.down ? 0.10 : tapTarget.hovered ? 0.04 : 0
                    Behavior on opacity { NumberAnimation { duration: 120 } }
                }
                FocusRing {
                    radius: card.radius + gap
                    visible: tapTarget.visualFocus
                }
            }
        }
        Item {
            id: inner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: root.insets.left
            anchors.rightMargin: root.insets.right
            anchors.topMargin: root.insets.top
            height: childrenRect.height
        }
    }
}
