import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// A collapsible section: the title with an arrow that points up while the
// section is open (turning over 200 ms); a tap or Space on the header flips
// it. The content shows only while open and fades in.
Column {
    id: section

    property string title
    property bool expanded: true
    // The section's content.
    property Component content: null
    property string keyPrefix: "shop-section"

    signal toggled()

    spacing: 12

    AbstractButton {
        id: header
        objectName: section.keyPrefix + "-header"
        width: section.width
        implicitHeight: Math.max(36, headerRow.implicitHeight)
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: section.title
        onClicked: {
            Haptics.tap()
            section.toggled()
        }
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: ResponsiveLayout.scaledRadius(10)
            color: header.hovered ? AppTheme.alpha(AppTheme.primary, 0.05) : "transparent"
            FocusRing { visible: header.visualFocus }
        }
        contentItem: RowLayout {
            id: headerRow
            SectionHeader {
                Layout.fillWidth: true
                title: section.title
            }
            AppIcon {
                objectName: section.keyPrefix + "-arrow"
                glyph: AppIcons.chevronDown
                size: 16
                color: AppTheme.onSurfaceVariant
                rotation: section.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }
    }

    Loader {
        id: body
        objectName: section.keyPrefix + "-content"
        width: section.width
        active: section.expanded
        visible: active
        sourceComponent: section.content
        opacity: 0
        onLoaded: opacity = 1
        onActiveChanged: if (!active) opacity = 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
