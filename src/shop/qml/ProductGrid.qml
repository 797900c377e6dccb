import QtQuick
import Lumvaren.Ui

// Product cards in rows: two per row from an available width of 460, one
// below, 14 between cards and between rows. The cells of a row share its
// width; a row is as tall as its tallest card and every card in it is
// stretched to that height; a short last row leaves its other cells empty.
Item {
    id: grid
    objectName: "product-grid"

    // One entry per card, in display order.
    property var model: []
    // Builds one card; it gets `modelData` and `index`.
    property Component delegate: null
    readonly property int columns: width >= 460 ? 2 : 1
    readonly property real spacing: 14
    readonly property real cellWidth: Math.max(0, (width - spacing * (columns - 1)) / columns)
    readonly property int rowCount: cards.count === 0 ? 0 : Math.ceil(cards.count / columns)

    implicitWidth: 320
    implicitHeight: layoutHeight
    property real layoutHeight: 0

    // Reads the width itself: a change handler may run before the bindings
    // above have caught up with it.
    function relayout() {
        const columns = width >= 460 ? 2 : 1
        const cellWidth = Math.max(0, (width - spacing * (columns - 1)) / columns)
        const rowCount = cards.count === 0 ? 0 : Math.ceil(cards.count / columns)
        let y = 0
        for (let row = 0; row < rowCount; ++row) {
            let tallest = 0
            for (let col = 0; col < columns; ++col) {
                const item = cards.itemAt(row * columns + col)
                if (item)
                    tallest = Math.max(tallest, item.implicitHeight)
            }
            for (let col = 0; col < columns; ++col) {
                const item = cards.itemAt(row * columns + col)
                if (!item)
                    continue
                item.x = LayoutMirroring.enabled ? grid.width - (col + 1) * cellWidth - col * spacing
                                                 : col * (cellWidth + spacing)
                item.y = y
                item.width = cellWidth
                item.height = tallest
            }
            y += tallest + (row < rowCount - 1 ? spacing : 0)
        }
        layoutHeight = y
    }

    onWidthChanged: relayout()
    LayoutMirroring.onEnabledChanged: relayout()

    Repeater {
        id: cards
        model: grid.model
        delegate: grid.delegate
        onItemAdded: (index, item) => {
            item.implicitHeightChanged.connect(grid.relayout)
            Qt.callLater(grid.relayout)
        }
        onItemRemoved: Qt.callLater(grid.relayout)
    }
}
