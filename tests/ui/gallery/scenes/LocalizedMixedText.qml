import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// Catalogue texts that mix writing directions in the chosen language: an
// e-mail address, an amount, a code or a web address inside a sentence, Latin
// names and figures, and the start of a sentence held by an argument. In a
// right-to-left language each must read in the right order, also where it
// wraps.
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    readonly property var samples: [
        ["connectionFailedUnknown", AppLocalizations.connectionFailedUnknown],
        ["networkRestrictedCloudflare", AppLocalizations.networkRestrictedCloudflare("help@example.test")],
        ["cashbackCredited", AppLocalizations.cashbackCredited(AppIcons.currencyPrefix + "12.50")],
        ["promoApplied", AppLocalizations.promoApplied("SAVE20", 20)],
        ["monthlyUsageLimitValue", AppLocalizations.monthlyUsageLimitValue(12, 100)],
        ["expiresOn", AppLocalizations.expiresOn("2025-03-31")],
        ["aboutApp", AppLocalizations.aboutApp(AppLocalizations.appTitle)],
        ["startYourJourneyWith", AppLocalizations.startYourJourneyWith(AppLocalizations.appTitle)],
        ["daysRemaining 1 / 2 / 11", [AppLocalizations.daysRemaining(1), AppLocalizations.daysRemaining(2),
                                      AppLocalizations.daysRemaining(11)].join("  ·  ")],
        ["usernameRule", AppLocalizations.usernameRule],
        ["bsbNumber · alipayAccount · abaRouting", [AppLocalizations.bsbNumber, AppLocalizations.alipayAccount,
                                                    AppLocalizations.abaRouting].join("  ·  ")],
        ["hongKongCommonBankCodes", AppLocalizations.hongKongCommonBankCodes],
        ["shareMessageDownload", AppLocalizations.shareMessageDownload(
             "AB12CD34", "https://dl.example.test/app/", "https://example.test")],
        ["noticesSubtitle", AppLocalizations.noticesSubtitle],
        ["commissionCreditHint", AppLocalizations.commissionCreditHint],
    ]

    AppListView {
        id: list
        anchors.fill: parent
        spacing: ResponsiveLayout.scaled(8)
        topPadding: ResponsiveLayout.scaled(16)
        bottomPadding: ResponsiveLayout.scaled(16)
        leftPadding: Math.max(ResponsiveLayout.pageGutter(), (list.width - 720) / 2)
        rightPadding: leftPadding

        Repeater {
            model: scene.samples
            delegate: ColumnLayout {
                required property var modelData
                width: list.width - list.leftPadding - list.rightPadding
                spacing: 2
                PlainText {
                    Layout.fillWidth: true
                    text: modelData[0]
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.scaledFont(11)
                }
                PlainText {
                    Layout.fillWidth: true
                    text: modelData[1]
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
