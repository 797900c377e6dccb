import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A page title with a short accent bar and a muted subtitle.
ColumnLayout {
    id: header
    property string title
    property string subtitle
    spacing: ResponsiveLayout.scaled(6)

    PlainText {
        Layout.fillWidth: true
        text: header.title
        font.pixelSize: ResponsiveLayout.scaledFont(24)
        font.weight: Font.Black
    }
    Rectangle {
        implicitWidth: ResponsiveLayout.scaled(36)
        implicitHeight: ResponsiveLayout.scaled(4)
        radius: height / 2
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.secondary }
            GradientStop { position: 1; color: AppTheme.primary }
        }
    }
    PlainText {
        Layout.fillWidth: true
        text: header.subtitle
        wrapMode: Text.Wrap
        color: AppTheme.onSurfaceVariant
    }
}
