import QtQuick
import Lumvaren.Ui

// The floating back button: a rounded square with a left arrow.
Rectangle {
    id: button

    signal clicked()

    readonly property var insets: ResponsiveLayout.scaledAllPadding(12)
    implicitWidth: arrow.implicitWidth + insets.left + insets.right
    implicitHeight: arrow.implicitHeight + insets.top + insets.bottom
    radius: ResponsiveLayout.scaledRadius(12)
    color: AppTheme.alpha(AppTheme.surface, 0.80)
    Accessible.role: Accessible.Button

    SoftShadow {
        target: button
        color: "#000000"
        strength: 0.10
        blur: ResponsiveLayout.scaled(8)
        offsetY: ResponsiveLayout.scaled(2)
    }

    AppIcon {
        id: arrow
        anchors.centerIn: parent
        glyph: AppIcons.arrowLeft
        color: AppTheme.onSurface
        size: ResponsiveLayout.scaledIcon(15)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            Haptics.tap()
            button.clicked()
        }
    }
}
