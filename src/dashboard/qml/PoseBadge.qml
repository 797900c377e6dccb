import QtQuick
import Lumvaren.Ui
import Lumvaren.Dashboard

// Stands in for a pose image that cannot be shown: a verified badge when
// connected, a shield otherwise, in the state's colour.
Item {
    id: badge
    property string visualState: "disconnected"
    objectName: "pose-badge"

    AppIcon {
        anchors.centerIn: parent
        size: ResponsiveLayout.scaledIcon(76)
        color: ConnectionVisuals.colorOf(badge.visualState)
        glyph: ({
            text: String.fromCodePoint(badge.visualState === "connected" ? 0xF0A3 : 0xF3ED),
            family: AppIcons.lock.family,
            weight: AppIcons.lock.weight
        })
    }
}
