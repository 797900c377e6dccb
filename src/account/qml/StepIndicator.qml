import QtQuick
import Lumvaren.Ui

// Two bars for two steps: the current one long, steps reached in the
// primary colour, later ones dimmed.
Row {
    property int step: 0
    spacing: ResponsiveLayout.scaled(6)
    Accessible.ignored: true
    Repeater {
        model: 2
        Rectangle {
            required property int index
            width: index === parent.step ? 24 : 8
            height: 8
            radius: 4
            color: index <= parent.step ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.2)
            Behavior on width { NumberAnimation { duration: 200 } }
        }
    }
}
