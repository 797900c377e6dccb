import QtQuick
import Lumvaren.Ui
import Lumvaren.L10n

// The primary button that closes the sheet it sits in, labelled with the
// catalogue's "close" text unless given a label.
AppButton {
    property var sheet: null
    objectName: "sheet-close-button"
    primary: true
    label: AppLocalizations.close
    onClicked: if (sheet) sheet.pop(undefined)
}
