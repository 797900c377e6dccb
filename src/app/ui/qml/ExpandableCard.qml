import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A card whose header toggles its content. The whole card is tappable
// (toggled(), no haptic feedback). The border and the chevron animate over
// 200 ms; the content appears and disappears at once and smooths later
// changes of its own size.
Rectangle {
    id: card

    property var icon: AppIcons.info
    property string title
    property bool expanded: false
    property Component content: null
    property Component trailing: null
    property bool boxedIcon: false
    property string iconBoxKey: ""

    signal toggled()

    readonly property var insets: ResponsiveLayout.scaledAllPadding(16)
    property bool smoothSize: false

    color: AppTheme.surface
    radius: ResponsiveLayout.scaledRadius(14)
    border.width: 1
    border.color: expanded ? AppTheme.alpha(AppTheme.primary, 0.30) : AppTheme.alpha(AppTheme.outline, 0.10)
    implicitWidth: 320
    implicitHeight: headerRow.implicitHeight + contentSlot.height + insets.top + insets.bottom
    Behavior on border.color { ColorAnimation { duration: 200 } }

    onExpandedChanged: {
        smoothSize = false
        if (expanded)
            Qt.callLater(function() { card.smoothSize = card.expanded })
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.toggled()
    }

    RowLayout {
        id: headerRow
        x: card.insets.left
        y: card.insets.top
        width: card.width - card.insets.left - card.insets.right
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
                glyph: card.icon
                color: AppTheme.primary
                size: ResponsiveLayout.scaledIcon(16)
            }
        }
        AppIcon {
            visible: !card.boxedIcon
            glyph: card.icon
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
        x: card.insets.left
        y: card.insets.top + headerRow.height
        width: headerRow.width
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
