import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// A section title with a short accent bar before it. The row keeps its
// natural width at the start of whatever width a column gives the header,
// so the gap between bar and title stays scaled(8).
Item {
    id: header

    property string title

    // Whole pixels: a layout that rounds a fractional text width down would
    // elide the title's last letters.
    implicitWidth: Math.ceil(row.implicitWidth)
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        objectName: "section-header-row"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, header.width)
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
            font.letterSpacing: AppLocalizations.hasCapitals ? -0.1 : 0
            Layout.fillWidth: true
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
        }
    }
}
