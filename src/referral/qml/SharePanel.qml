import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The desktop's share sheet: the text to share (as plain text), Copy, and
// for a poster Save as PNG. Copy or a save ends the share as shared;
// closing the panel (its button, Escape, a tap beside it) as dismissed.
Item {
    id: panel
    objectName: "share-panel"

    // Set by the sheet that shows this content.
    property var sheet: null
    property DesktopShareService service: null
    property int shareId: 0
    property string text
    property bool hasImage: false
    property string fileName

    implicitWidth: 390
    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(40)

    Component.onCompleted: copyButton.forceActiveFocus()

    ColumnLayout {
        id: column
        x: ResponsiveLayout.scaled(20)
        y: ResponsiveLayout.scaled(20)
        width: panel.width - 2 * ResponsiveLayout.scaled(20)
        spacing: ResponsiveLayout.scaled(14)

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(8)
            AppIcon {
                glyph: AppIcons.send
                color: AppTheme.primary
                size: ResponsiveLayout.scaledIcon(18)
            }
            PlainText {
                Layout.fillWidth: true
                text: AppLocalizations.shareVia
                font.bold: true
                font.pixelSize: ResponsiveLayout.scaledFont(18)
            }
            ReferralIconButton {
                objectName: "share-panel-close"
                glyph: AppIcons.close
                iconColor: AppTheme.onSurfaceVariant
                accessibleName: AppLocalizations.close
                onClicked: if (panel.sheet) panel.sheet.pop(undefined)
            }
        }
        PlainText {
            objectName: "share-panel-file"
            Layout.fillWidth: true
            visible: panel.hasImage
            text: panel.fileName
            color: AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.smallFont()
            LayoutMirroring.enabled: false
            horizontalAlignment: Text.AlignLeft
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: shareText.implicitHeight + ResponsiveLayout.scaled(20)
            radius: ResponsiveLayout.scaledRadius(10)
            color: AppTheme.alpha(AppTheme.primary, 0.06)
            border.width: 1
            border.color: AppTheme.alpha(AppTheme.primary, 0.18)
            PlainText {
                id: shareText
                objectName: "share-panel-text"
                x: ResponsiveLayout.scaled(10)
                y: ResponsiveLayout.scaled(10)
                width: parent.width - 2 * ResponsiveLayout.scaled(10)
                text: panel.text
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                elide: Text.ElideNone
                maximumLineCount: 12
            }
        }
        AppButton {
            id: copyButton
            objectName: "share-panel-copy"
            Layout.fillWidth: true
            label: AppLocalizations.sharePanelCopy
            leadingIcon: AppIcons.copy
            onClicked: if (panel.service) panel.service.copy(panel.shareId)
        }
        AppButton {
            objectName: "share-panel-save"
            Layout.fillWidth: true
            visible: panel.hasImage
            primary: false
            label: AppLocalizations.sharePanelSaveAsPng
            leadingIcon: AppIcons.document
            onClicked: if (panel.service) panel.service.saveImage(panel.shareId)
        }
    }
}
