import QtQuick
import Lumvaren.Ui

// A lazily built vertical list: `itemBuilder` makes the item for each index
// (model.index) up to `itemCount`. The app's scrolling: no overscroll, no
// scrollbar.
ListView {
    id: list

    property Component itemBuilder
    property int itemCount: 0
    property real padding: 0

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    model: itemCount
    delegate: itemBuilder
    topMargin: padding
    bottomMargin: padding
    leftMargin: padding
    rightMargin: padding
}
