import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One status filter of the order history: its label and, above 0, its
// count in a small pill; filled with the primary colour when selected.
Button {
    id: chip

    property string label
    property int count: 0
    property bool selected: false

    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    leftPadding: ResponsiveLayout.scaled(14)
    rightPadding: ResponsiveLayout.scaled(14)
    topPadding: ResponsiveLayout.scaled(8)
    bottomPadding: ResponsiveLayout.scaled(8)

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? AppTheme.primary : (chip.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent")
        Behavior on color { ColorAnimation { duration: 200 } }
        FocusRing { visible: chip.visualFocus }
    }
    contentItem: RowLayout {
        spacing: ResponsiveLayout.scaled(6)
        Text {
            text: chip.label
            textFormat: Text.PlainText
            color: chip.selected ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.scaledFont(14)
            font.weight: chip.selected ? Font.DemiBold : Font.Medium
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        Rectangle {
            visible: chip.count > 0
            implicitWidth: Math.max(implicitHeight, countText.implicitWidth + ResponsiveLayout.scaled(10))
            implicitHeight: countText.implicitHeight + ResponsiveLayout.scaled(4)
            radius: height / 2
            color: chip.selected ? AppTheme.alpha(AppTheme.onPrimary, 0.22) : AppTheme.alpha(AppTheme.onSurface, 0.08)
            Text {
                id: countText
                anchors.centerIn: parent
                text: chip.count
                textFormat: Text.PlainText
                color: chip.selected ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveLayout.scaledFont(12)
                font.weight: Font.Bold
            }
        }
    }
}
