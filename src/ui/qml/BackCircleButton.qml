import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui
import Lumvaren.L10n

// The floating back button: a rounded square with a left arrow (the arrow
// keeps its direction in right-to-left layouts, as every icon does). Tab
// reaches it; Space, Enter and Return press it.
RoundButton {
    id: button

    // Read by screen readers; the catalogue's "back" text.
    property string accessibleName: {
        AppLocalizations.localeName // follows the language
        const text = AppLocalizations.textOf("back")
        return text !== "back" ? text : "Back"
    }

    readonly property var insets: ResponsiveLayout.scaledAllPadding(12)

    radius: ResponsiveLayout.scaledRadius(12)
    leftPadding: insets.left
    rightPadding: insets.right
    topPadding: insets.top
    bottomPadding: insets.bottom
    implicitWidth: arrow.implicitWidth + leftPadding + rightPadding
    implicitHeight: arrow.implicitHeight + topPadding + bottomPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName

    onClicked: Haptics.tap()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: button.radius
        color: AppTheme.alpha(AppTheme.surface, 0.80)

        SoftShadow {
            target: parent
            color: "#000000"
            strength: 0.10
            blur: ResponsiveLayout.scaled(8)
            offsetY: ResponsiveLayout.scaled(2)
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: AppTheme.onSurface
            opacity: button.down ? 0.12 : button.hovered ? 0.06 : 0
        }
        FocusRing { visible: button.visualFocus }
    }

    contentItem: AppIcon {
        id: arrow
        objectName: "back-arrow"
        glyph: AppIcons.arrowLeft
        color: AppTheme.onSurface
        size: ResponsiveLayout.scaledIcon(15)
    }
}
