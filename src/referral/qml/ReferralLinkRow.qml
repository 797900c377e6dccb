import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One referral link: title, hint, and a box with the link, its copy button
// and the slot for its share button.
ColumnLayout {
    id: row

    property string title
    property string hint
    property string link
    // The share button goes here.
    readonly property alias shareSlot: shareSlot

    signal copyRequested()

    spacing: ResponsiveLayout.scaled(4)

    PlainText {
        Layout.fillWidth: true
        text: row.title
        font.bold: true
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
    }
    PlainText {
        Layout.fillWidth: true
        text: row.hint
        color: AppTheme.onSurfaceVariant
        font.pixelSize: ResponsiveLayout.smallFont()
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: linkLine.implicitHeight + ResponsiveLayout.scaled(12)
        radius: ResponsiveLayout.scaledRadius(10)
        color: AppTheme.alpha(AppTheme.primary, 0.06)
        border.width: 1
        border.color: AppTheme.alpha(AppTheme.primary, 0.18)

        RowLayout {
            id: linkLine
            anchors.fill: parent
            anchors.leftMargin: ResponsiveLayout.scaled(10)
            anchors.rightMargin: ResponsiveLayout.scaled(4)
            spacing: ResponsiveLayout.scaled(6)
            AppIcon {
                glyph: AppIcons.link
                color: AppTheme.onSurfaceVariant
                size: ResponsiveLayout.scaledIcon(14)
            }
            // Links read left to right in every language.
            PlainText {
                objectName: "referral-link-text"
                Layout.fillWidth: true
                text: row.link
                font.family: "monospace"
                font.pixelSize: ResponsiveLayout.smallFont()
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 2
                LayoutMirroring.enabled: false
                horizontalAlignment: Text.AlignLeft
            }
            ReferralIconButton {
                objectName: "referral-link-copy"
                glyph: AppIcons.copy
                accessibleName: AppLocalizations.linkCopied
                onClicked: row.copyRequested()
            }
            Item {
                id: shareSlot
                objectName: "referral-link-share-slot"
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
    }
}
