import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account

// The speed rating sheet: five stars, the previous rating preselected; a tap
// on a star sends it at once.
ColumnLayout {
    id: sheetBody
    objectName: "rating-sheet"
    property var sheet: null
    readonly property alias dialog: rating
    spacing: ResponsiveLayout.scaled(16)

    RatingDialog {
        id: rating
        view: sheetBody
        onCloseRequested: if (sheetBody.sheet) sheetBody.sheet.pop()
        Component.onCompleted: startLoading()
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: ResponsiveLayout.scaled(20)
        spacing: ResponsiveLayout.scaled(12)
        AppIcon { glyph: AppIcons.clock; color: AppTheme.primary; size: ResponsiveLayout.scaledIcon(22) }
        Text {
            Layout.fillWidth: true
            text: AppLocalizations.rateTheSpeed
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: AppTheme.onSurface
            font.pixelSize: ResponsiveLayout.scaledFont(18)
            font.weight: Font.Bold
        }
        AbstractButton {
            id: closeButton
            objectName: "rating-close"
            enabled: !rating.submitting
            focusPolicy: Qt.StrongFocus
            Accessible.name: AppLocalizations.close
            implicitWidth: ResponsiveLayout.scaled(36)
            implicitHeight: implicitWidth
            onClicked: if (sheetBody.sheet) sheetBody.sheet.pop()
            contentItem: AppIcon { glyph: AppIcons.close; color: AppTheme.onSurfaceVariant }
            background: FocusRing { visible: closeButton.visualFocus }
        }
    }
    LoadingSpinner {
        visible: rating.loading
        Layout.alignment: Qt.AlignHCenter
    }
    Row {
        visible: !rating.loading
        Layout.alignment: Qt.AlignHCenter
        spacing: ResponsiveLayout.scaled(8)
        Repeater {
            model: 5
            AbstractButton {
                id: star
                required property int index
                readonly property int n: index + 1
                objectName: "rating-star-" + n
                readonly property bool filled: rating.stars >= n
                enabled: !rating.submitting
                focusPolicy: Qt.StrongFocus
                Accessible.name: String(n)
                implicitWidth: ResponsiveLayout.scaled(48)
                implicitHeight: implicitWidth
                onClicked: rating.rate(n)
                Keys.onReturnPressed: rating.rate(n)
                contentItem: Text {
                    text: "\u2605"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: ResponsiveLayout.scaled(40)
                    color: star.filled ? "#FFC107" : AppTheme.alpha(AppTheme.onSurface, 0.4)
                }
                background: FocusRing { visible: star.visualFocus }
            }
        }
    }
    ProgressBar {
        objectName: "rating-progress"
        visible: rating.submitting
        indeterminate: true
        Layout.fillWidth: true
        Layout.leftMargin: ResponsiveLayout.scaled(20)
        Layout.rightMargin: ResponsiveLayout.scaled(20)
    }
    Item { implicitHeight: ResponsiveLayout.scaled(20) }
}
