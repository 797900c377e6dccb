import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// One plan: the badge line, the title, the period, the price lines and, at
// the bottom, a full-width button. A tap on the card or its button runs
// tapped(). A card with a badge is tinted and outlined in the primary colour
// and its button is filled.
Rectangle {
    id: card

    property string title
    property string subtitle
    property string buttonLabel
    // [{text, struck, strong}], top to bottom.
    property var priceLines: []
    property string badge
    readonly property bool highlighted: badge !== ""

    signal tapped()

    implicitWidth: 240
    implicitHeight: column.implicitHeight + 2 * 16
    radius: ResponsiveLayout.scaledRadius(16)
    color: highlighted ? AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.16 : 0.07) : AppTheme.surface
    border.width: highlighted ? 2 : 1
    border.color: highlighted ? AppTheme.primary : AppTheme.alpha(AppTheme.outline, 0.35)

    TapHandler {
        onTapped: card.tapped()
    }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 6

        Item {
            Layout.fillWidth: true
            Layout.minimumHeight: 26
            implicitHeight: badgeText.implicitHeight
            Text {
                id: badgeText
                objectName: "product-card-badge"
                width: parent.width
                visible: card.highlighted
                horizontalAlignment: Text.AlignLeft
                text: card.badge
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppTheme.primary
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        PlainText {
            objectName: "product-card-title"
            Layout.fillWidth: true
            Layout.minimumHeight: 44
            text: card.title
            wrapMode: Text.Wrap
            color: AppTheme.onSurface
            font.pixelSize: 16
            font.weight: Font.Bold
            lineHeight: 1.25
        }
        Text {
            objectName: "product-card-period"
            Layout.fillWidth: true
            text: card.subtitle
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppTheme.onSurfaceVariant
            font.pixelSize: 13
        }
        Repeater {
            model: card.priceLines
            Text {
                required property var modelData
                required property int index
                objectName: "product-card-price-" + index
                Layout.fillWidth: true
                // Items a repeater makes do not inherit the direction.
                LayoutMirroring.enabled: card.LayoutMirroring.enabled
                text: modelData.text
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.strikeout: modelData.struck
                font.weight: modelData.strong ? Font.DemiBold : Font.Normal
                font.pixelSize: modelData.strong ? 18 : 13
                color: modelData.struck ? AppTheme.onSurfaceVariant : AppTheme.onSurface
            }
        }
        Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.alpha(AppTheme.outline, 0.25)
        }
        Button {
            id: buy
            objectName: "product-card-button"
            Layout.fillWidth: true
            implicitHeight: 42
            focusPolicy: Qt.StrongFocus
            text: card.buttonLabel
            Accessible.name: card.title + ", " + card.buttonLabel
            onClicked: card.tapped()
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            background: Rectangle {
                radius: ResponsiveLayout.scaledRadius(10)
                color: card.highlighted ? AppTheme.primary
                     : buy.hovered ? AppTheme.alpha(AppTheme.onSurface, 0.06) : "transparent"
                border.width: card.highlighted ? 0 : 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.35)
                FocusRing { visible: buy.visualFocus }
            }
            contentItem: Text {
                text: buy.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                color: card.highlighted ? AppTheme.onPrimary : AppTheme.onSurface
                font.pixelSize: 14
                font.weight: Font.Bold
            }
        }
    }
}
