import QtQuick
import Lumvaren.Ui

// The info sheet with a message long enough to scroll.
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    property var popup: null

    PlainText { anchors.centerIn: parent; text: "Page behind the sheet" }
    Component.onCompleted: {
        let message = ""
        for (let i = 1; i <= 30; ++i)
            message += "Paragraph " + i + ": the info sheet scrolls a long message inside its body while the header and the close button stay in place.\n\n"
        popup = Sheets.showInfoSheet(scene, message,
            "About route modes, with a title long enough to be cut with an ellipsis", "Close")
    }
}
