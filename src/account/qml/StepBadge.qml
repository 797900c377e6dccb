import QtQuick
import Lumvaren.Ui

// The round badge with an icon above a step of an account form.
Rectangle {
    property var glyph: AppIcons.lock
    implicitWidth: ResponsiveLayout.scaled(72)
    implicitHeight: implicitWidth
    radius: width / 2
    color: AppTheme.alpha(AppTheme.primary, 0.12)
    Accessible.ignored: true
    AppIcon {
        anchors.centerIn: parent
        glyph: parent.glyph
        size: ResponsiveLayout.scaledIcon(28)
        color: AppTheme.primary
    }
}
