import QtQuick
import Lumvaren.Ui

// The primary button that closes the sheet it sits in.
AppButton {
    property var sheet: null
    objectName: "sheet-close-button"
    primary: true
    onClicked: if (sheet) sheet.pop(undefined)
}
