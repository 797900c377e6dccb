import QtQuick
import QtQuick.Controls
import Lumvaren.Ui
import Lumvaren.L10n

// The notice bell of page headers. For now a plain button: it asks for the
// notices for a signed-in user and the sign-in page otherwise; the page that
// holds it opens the path.
AbstractButton {
    id: bell
    objectName: "notice-bell"
    property bool signedIn: false
    signal openRequested(string path)

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.notice
    ToolTip.visible: hovered
    ToolTip.text: AppLocalizations.notice
    onClicked: bell.openRequested(signedIn ? "/notices" : "/login")
    background: Rectangle {
        radius: width / 2
        color: bell.pressed ? AppTheme.alpha(AppTheme.primary, 0.16)
             : bell.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
        FocusRing { visible: bell.visualFocus }
    }
    contentItem: AppIcon {
        glyph: ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
        size: ResponsiveLayout.scaledIcon(20)
        color: AppTheme.onSurface
    }
}
