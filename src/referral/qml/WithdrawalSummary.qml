import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// What the withdrawal costs and yields: the balance, the processing fee, the
// conversion fee of the selected currency and the amount received.
Rectangle {
    id: summary

    property WithdrawalForm form: null

    implicitHeight: rows.implicitHeight + 2 * ResponsiveLayout.scaled(14)
    radius: ResponsiveLayout.scaledRadius(14)
    color: AppTheme.alpha(AppTheme.onSurface, 0.03)
    border.width: 1
    border.color: AppTheme.alpha(AppTheme.outline, 0.3)

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: ResponsiveLayout.scaled(14)
        spacing: ResponsiveLayout.scaled(8)
        RowLayout {
            spacing: ResponsiveLayout.scaled(8)
            AppIcon { glyph: AppIcons.wallet; color: AppTheme.primary }
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.withdrawalSummary
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.weight: Font.Bold
            }
        }
        RowLayout {
            Text { Layout.fillWidth: true; text: AppLocalizations.walletBalance; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
            Text { objectName: "withdrawal-balance"; text: summary.form ? summary.form.availableText : ""; textFormat: Text.PlainText; color: AppTheme.onSurface }
        }
        RowLayout {
            Text { Layout.fillWidth: true; text: AppLocalizations.processingFee; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
            Text { objectName: "withdrawal-fee"; text: summary.form ? summary.form.feeText : ""; textFormat: Text.PlainText; color: AppTheme.error }
        }
        RowLayout {
            Text { text: AppLocalizations.conversionFee; textFormat: Text.PlainText; color: AppTheme.onSurfaceVariant }
            Rectangle {
                implicitWidth: codeText.implicitWidth + 12
                implicitHeight: codeText.implicitHeight + 4
                radius: height / 2
                color: AppTheme.alpha(AppTheme.primary, 0.12)
                Text { id: codeText; anchors.centerIn: parent; text: summary.form ? summary.form.selectedCode : ""; textFormat: Text.PlainText; color: AppTheme.primary; font.pixelSize: ResponsiveLayout.smallFont() }
            }
            Item { Layout.fillWidth: true }
            Text { objectName: "withdrawal-conversion"; text: summary.form ? summary.form.conversionText : ""; textFormat: Text.PlainText; color: AppTheme.error }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.outline, 0.3) }
        RowLayout {
            Text { Layout.fillWidth: true; text: AppLocalizations.youllReceive; textFormat: Text.PlainText; color: AppTheme.onSurface; font.weight: Font.DemiBold }
            Text {
                objectName: "withdrawal-net"
                text: summary.form ? summary.form.netText : ""
                textFormat: Text.PlainText
                color: AppTheme.dark ? "#4ADE80" : "#075A4C"
                font.pixelSize: ResponsiveLayout.scaledFont(16)
                font.weight: Font.Bold
            }
        }
        RowLayout {
            AppIcon { Layout.alignment: Qt.AlignTop; glyph: AppIcons.info; size: 12; color: AppTheme.onSurfaceVariant }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: AppLocalizations.exchangeRateNotice
                textFormat: Text.PlainText
                color: AppTheme.onSurfaceVariant
                font.pixelSize: ResponsiveLayout.smallFont()
            }
        }
    }
}
