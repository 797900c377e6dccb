import QtQuick
import Lumvaren.Ui

Rectangle {
    color: AppTheme.scaffoldBackground

    GridView {
        id: grid
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property int columns: Math.max(3, Math.floor(width / 128))
        cellWidth: width / columns
        cellHeight: 68
        model: Object.keys(AppIcons.all).sort()
        delegate: Item {
            width: grid.cellWidth
            height: grid.cellHeight
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 6
                glyph: AppIcons.all[modelData]
                size: 24
                color: AppTheme.primary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                width: parent.width - 4
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                elide: Text.ElideRight
                font.pixelSize: 11
                color: AppTheme.onSurface
            }
        }
    }
}
