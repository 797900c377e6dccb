import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// One filter of the wallet's transaction list: selected, it takes the
// accent colour and a bolder border and label.
Button {
    id: chip

    property string label
    property bool selected: false
    property color accentColor: AppTheme.primary
    property color selectedColor: AppTheme.alpha(AppTheme.primary, 0.12)

    signal tapped()

    implicitHeight: ResponsiveLayout.scaled(40)
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    function activate() {
        Haptics.tap()
        tapped()
    }
    onClicked: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    background: Rectangle {
        radius: height / 2
        color: chip.selected ? chip.selectedColor : AppTheme.surface
        border.width: chip.selected ? 2 : 1
        border.color: chip.selected ? chip.accentColor : AppTheme.alpha(AppTheme.outline, 0.4)
        Behavior on color { ColorAnimation { duration: 200 } }
        FocusRing { visible: chip.visualFocus }
    }
    contentItem: Text {
        text: chip.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: chip.selected ? chip.accentColor : AppTheme.onSurface
        font.weight: chip.selected ? Font.Bold : Font.Normal
    }
}
