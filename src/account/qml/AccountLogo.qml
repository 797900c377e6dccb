import QtQuick
import Lumvaren.Ui

// The app's logo at the top of the account forms: a rounded square in the
// brand colours with a shield.
Rectangle {
    id: mark
    property real size: ResponsiveLayout.scaled(120)
    implicitWidth: size
    implicitHeight: size
    radius: size * 0.22
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#176BD1" }
        GradientStop { position: 1.0; color: "#0AA59F" }
    }
    Accessible.ignored: true
    AppIcon {
        anchors.centerIn: parent
        glyph: ({ text: String.fromCodePoint(0xF3ED), family: AppIcons.lock.family, weight: AppIcons.lock.weight })
        size: mark.size * 0.46
        color: "#FFFFFF"
    }
}
