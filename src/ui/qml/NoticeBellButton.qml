import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui
import Lumvaren.L10n

// The notice bell of page headers: an outlined muted bell without unread
// notices, a filled bell with a badge of the count ("99+" from 100 on, the
// full number for assistive technology) otherwise. It holds no notice data:
// the header binds count and signedIn, and opens the path asked for (the
// notices for a signed-in user, the sign-in page otherwise).
AbstractButton {
    id: bell
    objectName: "notice-bell-button"
    property bool signedIn: false
    property int count: 0
    readonly property string badgeText: count > 99 ? "99+" : String(count)
    // What assistive technology reads after the name: the count, or nothing.
    readonly property string accessibleValue: count >= 1 ? String(count) : ""
    signal openRequested(string path)

    implicitWidth: ResponsiveLayout.scaled(40)
    implicitHeight: implicitWidth
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: AppLocalizations.notice
    Accessible.description: accessibleValue
    ToolTip.visible: hovered
    ToolTip.text: AppLocalizations.notice
    function open() {
        Haptics.tap()
        bell.openRequested(signedIn ? "/notices" : "/login")
    }
    onClicked: open()
    Keys.onReturnPressed: open()
    background: Rectangle {
        radius: width / 2
        color: bell.pressed ? AppTheme.alpha(AppTheme.primary, 0.16)
             : bell.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
        FocusRing { visible: bell.visualFocus }
    }
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            glyph: bell.count >= 1
                   ? ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
                   : ({ text: String.fromCodePoint(0xF0F3), family: AppIcons.send.family, weight: AppIcons.send.weight })
            size: ResponsiveLayout.scaledIcon(20)
            color: bell.count >= 1 ? AppTheme.primary : AppTheme.onSurfaceVariant
        }
    }
    // The badge is made only while there is a count: most first frames
    // show none, and its text would be one more font to set up.
    Loader {
        z: 2
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: -ResponsiveLayout.scaled(2)
        anchors.topMargin: -ResponsiveLayout.scaled(2)
        active: bell.count >= 1
        sourceComponent: Rectangle {
            id: badge
            objectName: "notice-unread-badge"
            height: ResponsiveLayout.scaled(18)
            width: Math.max(height, badgeLabel.implicitWidth + ResponsiveLayout.scaled(8))
            radius: height / 2
            color: AppTheme.error
            Text {
                id: badgeLabel
                objectName: "notice-unread-badge-text"
                anchors.centerIn: parent
                text: bell.badgeText
                textFormat: Text.PlainText
                color: AppTheme.onError
                font.pixelSize: ResponsiveLayout.scaled(10)
                font.weight: Font.Bold
            }
        }
    }
}
