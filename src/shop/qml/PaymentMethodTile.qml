import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui

// One payment method: its badge, label, subtitle (the card brands for the
// card) and a selection circle. A disabled tile looks unselected with its
// label dimmed and its subtitle in the error colour, and ignores taps.
ItemDelegate {
    id: tile

    // The model's roles (PaymentMethodListModel).
    required property string methodId
    required property string label
    required property string subtitle
    required property string iconName
    required property color tileColor
    required property bool usable
    required property bool selected
    required property bool showsBrands
    signal chosen(string methodId)

    objectName: "payment-method-" + methodId
    enabled: usable
    focusPolicy: Qt.StrongFocus
    Accessible.name: label
    Accessible.checked: selected
    Accessible.checkable: true
    implicitHeight: Math.max(ResponsiveLayout.scaled(64), content.implicitHeight + ResponsiveLayout.scaled(24))
    padding: ResponsiveLayout.scaled(12)

    onClicked: {
        Haptics.tap()
        chosen(methodId)
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: ResponsiveLayout.scaledRadius(14)
        color: tile.selected ? AppTheme.alpha(AppTheme.primary, 0.08) : AppTheme.surface
        border.width: tile.selected ? 2 : 1
        border.color: tile.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.15)
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
        FocusRing { visible: tile.visualFocus }
    }

    contentItem: RowLayout {
        id: content
        spacing: ResponsiveLayout.scaled(12)
        opacity: tile.usable ? 1 : 0.55

        Rectangle {
            Layout.preferredWidth: ResponsiveLayout.scaled(40)
            Layout.preferredHeight: ResponsiveLayout.scaled(40)
            radius: ResponsiveLayout.scaledRadius(10)
            color: AppTheme.alpha(tile.tileColor, 0.15)
            AppIcon {
                anchors.centerIn: parent
                visible: !tile.iconName.startsWith("letter:")
                glyph: visible ? AppIcons[tile.iconName] : null
                size: ResponsiveLayout.scaledIcon(22)
                color: tile.tileColor
            }
            Text {
                anchors.centerIn: parent
                visible: tile.iconName.startsWith("letter:")
                text: visible ? tile.iconName.substring(7) : ""
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: ResponsiveLayout.scaledFont(18)
                color: tile.tileColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(2)
            PlainText {
                Layout.fillWidth: true
                text: tile.label
                font.bold: true
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
            PlainText {
                objectName: "payment-method-subtitle"
                Layout.fillWidth: true
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                font.pixelSize: ResponsiveLayout.smallFont()
                color: tile.usable ? AppTheme.onSurfaceVariant : AppTheme.error
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
            Row {
                visible: tile.showsBrands
                spacing: ResponsiveLayout.scaled(6)
                Repeater {
                    model: [{ name: "VISA", color: "#1A1F71" }, { name: "MC", color: "#EB001B" },
                            { name: "AMEX", color: "#006FCF" }]
                    delegate: Rectangle {
                        required property var modelData
                        width: brand.implicitWidth + ResponsiveLayout.scaled(10)
                        height: ResponsiveLayout.scaled(18)
                        radius: 4
                        color: modelData.color
                        Text {
                            id: brand
                            anchors.centerIn: parent
                            text: parent.modelData.name
                            textFormat: Text.PlainText
                            color: "white"
                            font.bold: true
                            font.pixelSize: ResponsiveLayout.scaledFont(9)
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "payment-method-check"
            Layout.preferredWidth: ResponsiveLayout.scaled(22)
            Layout.preferredHeight: ResponsiveLayout.scaled(22)
            radius: width / 2
            color: tile.selected ? AppTheme.primary : "transparent"
            border.width: 2
            border.color: tile.selected ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.3)
            AppIcon {
                anchors.centerIn: parent
                visible: tile.selected
                glyph: AppIcons.check
                size: ResponsiveLayout.scaledIcon(14)
                color: AppTheme.onPrimary
            }
        }
    }
}
