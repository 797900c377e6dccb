import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui

// A section title with a short accent bar before it; sized to its content.
RowLayout {
    id: header

    property string title

    spacing: ResponsiveLayout.scaled(8)

    Rectangle {
        objectName: "section-header-accent"
        implicitWidth: ResponsiveLayout.scaled(4)
        implicitHeight: ResponsiveLayout.scaled(18)
        radius: Math.min(ResponsiveLayout.scaledRadius(99), width / 2)
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.secondary }
            GradientStop { position: 1; color: AppTheme.primary }
        }
    }
    PlainText {
        objectName: "section-header-title"
        text: header.title
        font.pixelSize: AppTheme.titleMediumSize
        font.weight: Font.ExtraBold
        font.letterSpacing: -0.1
        Layout.fillWidth: false
        Layout.maximumWidth: implicitWidth
        Layout.fillHeight: false
    }
}
