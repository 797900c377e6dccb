import QtQuick
import Lumvaren.Ui

Rectangle {
    color: AppTheme.scaffoldBackground

    Row {
        anchors.fill: parent
        Repeater {
            model: [130, 100]
            PullToRefreshView {
                id: view
                width: parent.width / 2
                height: parent.height
                AppListView {
                    spacing: 8
                    padding: 12
                    Repeater {
                        model: 30
                        SurfaceCard {
                            width: parent.width
                            PlainText { text: "Row " + (index + 1) }
                        }
                    }
                }
                Component.onCompleted: {
                    // Freeze one pulled and one refreshing indicator for the picture.
                    view.controller.onPointerDown(1, 0)
                    view.controller.onPointerMove(1, 11)
                    view.controller.onPointerMove(1, 11 + 2 * modelData)
                    if (modelData === 100) {
                        view.refreshOperation = function() { return { then: function() {} } }
                        view.controller.onPointerMove(1, 11 + 260)
                        view.controller.onPointerUp(1)
                    }
                }
            }
        }
    }
}
