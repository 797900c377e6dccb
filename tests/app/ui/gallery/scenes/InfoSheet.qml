import QtQuick
import Lumvaren.Ui
import Lumvaren.L10n

Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground
    PlainText { anchors.centerIn: parent; text: AppLocalizations.dashboard }
    Component.onCompleted: {
        // The usage-limit notice of the server picker, followed by enough text
        // to scroll inside the body while the header and the close button
        // stay in place. The close label is the catalogue's.
        const paragraphs = [AppLocalizations.monthlyUsageExhausted, AppLocalizations.firstConnectionNotice,
                            AppLocalizations.domesticSplitDescription,
                            AppLocalizations.securityProtocolDescription("Lumvaren")]
        let message = ""
        for (let i = 0; i < 3; ++i)
            message += paragraphs.join("\n\n") + "\n\n"
        Sheets.showInfoSheet(scene, message.trim(), AppLocalizations.monthlyUsageLimit, "")
    }
}
