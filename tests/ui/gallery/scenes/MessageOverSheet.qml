import QtQuick
import Lumvaren.Ui

// A message shown while a sheet is open: the bar sits above the sheet and
// its barrier.
Rectangle {
    id: scene
    color: AppTheme.scaffoldBackground

    property var popup: null

    PlainText { anchors.centerIn: parent; text: "Page behind the sheet" }
    Component.onCompleted: {
        popup = Sheets.showInfoSheet(scene, "The route mode decides which traffic goes through the tunnel.",
                                     "Route modes")
        // Once the window's message area is there.
        Qt.callLater(function() {
            KorrinMessenger.showError("Could not save the route mode. Check your connection and try again.")
        })
    }
}
