import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// A card whose header toggles its content. The whole card is one button
// (toggled(), no haptic feedback): a click anywhere, or Space, Enter or
// Return once Tab reached it. The border and the chevron animate over
// 200 ms; the content appears and disappears at once and smooths later
// changes of its own size.
AbstractButton {
    id: card

    property var leadingIcon: AppIcons.info
    property string title
    property bool expanded: false
    property Component content: null
    property Component trailing: null
    property bool boxedIcon: false
    property string iconBoxKey: ""

    signal toggled()

    readonly property var insets: ResponsiveLayout.scaledAllPadding(16)
    readonly property real radius: ResponsiveLayout.scaledRadius(14)
    property bool smoothSize: false

    implicitWidth: 320
    implicitHeight: headerRow.implicitHeight + contentSlot.height + topPadding + bottomPadding
    leftPadding: insets.left
    rightPadding: insets.right
    topPadding: insets.top
    bottomPadding: insets.bottom
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: title

    onClicked: toggled()
    Keys.onReturnPressed: toggled()
    Keys.onEnterPressed: toggled()

    onExpandedChanged: {
        smoothSize = false
        if (expanded)
            Qt.callLater(function() { card.smoothSize = card.expanded })
    }

    background: Rectangle {
        objectName: "expandable-card-background"
        color: AppTheme.surface
        radius: card.radius
        border.width: 1
        border.color: card.expanded ? AppTheme.alpha(AppTheme.primary, 0.30) : AppTheme.alpha(AppTheme.outline, 0.10)
        Behavior on border.color { ColorAnimation { duration: 200 } }
        FocusRing { visible: card.visualFocus }
    }

    contentItem: Item {
        implicitHeight: headerRow.implicitHeight + contentSlot.height

        RowLayout {
            id: headerRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: ResponsiveLayout.scaled(12)

            Rectangle {
                objectName: card.iconBoxKey
                visible: card.boxedIcon
                implicitWidth: ResponsiveLayout.scaled(34)
                implicitHeight: ResponsiveLayout.scaled(34)
                radius: ResponsiveLayout.scaledRadius(10)
                color: AppTheme.alpha(AppTheme.primary, 0.10)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.secondary, 0.28)
                AppIcon {
                    anchors.centerIn: parent
                    glyph: card.leadingIcon
                    color: AppTheme.primary
                    size: ResponsiveLayout.scaledIcon(16)
                }
            }
            AppIcon {
                visible: !card.boxedIcon
                glyph: card.leadingIcon
                size: ResponsiveLayout.scaledIcon(15)
                color: card.expanded ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.60)
            }
            PlainText {
                objectName: "expandable-card-title"
                text: card.title
                font.pixelSize: ResponsiveLayout.bodyFont()
                font.weight: Font.Medium
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            Loader {
                objectName: "expandable-card-trailing"
                active: card.expanded && card.trailing !== null
                visible: active
                sourceComponent: card.trailing
            }
            AppIcon {
                objectName: "expandable-card-chevron"
                visible: !(card.expanded && card.trailing !== null)
                glyph: AppIcons.chevronDown
                size: ResponsiveLayout.scaledIcon(15)
                color: AppTheme.alpha(AppTheme.onSurface, 0.50)
                rotation: card.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
            }
        }

        // Only while expanded; later changes of the content's size are smoothed.
        Item {
            id: contentSlot
            objectName: "expandable-card-content"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: headerRow.bottom
            visible: card.expanded
            clip: true
            height: card.expanded && contentLoader.item ? contentLoader.item.implicitHeight : 0
            Behavior on height {
                enabled: card.smoothSize
                NumberAnimation { duration: 200 }
            }
            Loader {
                id: contentLoader
                active: card.expanded && card.content !== null
                sourceComponent: card.content
                onLoaded: item.width = Qt.binding(function() { return contentSlot.width })
            }
        }
    }
}
