import QtQuick
import Lumvaren.Ui
import Lumvaren.L10n

// The info sheet with the catalogue's longest texts in the chosen language.
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground
    PlainText { anchors.centerIn: parent; text: AppLocalizations.dashboard }
    Component.onCompleted: {
        const message = [AppLocalizations.firstConnectionNotice,
                         AppLocalizations.securityProtocolDescription(AppLocalizations.appShortName),
                         AppLocalizations.commissionCreditHint,
                         AppLocalizations.noReadableCopyWarning,
                         AppLocalizations.monthlyUsageExhausted].join("\n\n")
        Sheets.showInfoSheet(scene, message, AppLocalizations.aboutApp(AppLocalizations.appTitle),
                             AppLocalizations.close)
    }
}
