import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n

// The way to the next tier: members or commission, either is enough; each
// block shows its own progress, green once met.
Rectangle {
    id: card

    required property var next

    readonly property color tierColor: next.color
    readonly property color green: "#4CAF50"
    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(32)
    radius: ResponsiveLayout.scaledRadius(14)
    color: AppTheme.surface
    border.width: 2
    border.color: tierColor

    component Requirement: Rectangle {
        id: block
        property string label
        property string figures
        property bool met
        property real progress
        property color accent
        Layout.fillWidth: true
        implicitHeight: blockColumn.implicitHeight + ResponsiveLayout.scaled(20)
        radius: ResponsiveLayout.scaledRadius(10)
        color: met ? AppTheme.alpha(card.green, 0.10) : AppTheme.alpha(AppTheme.onSurface, 0.04)
        border.width: met ? 1 : 0
        border.color: card.green
        ColumnLayout {
            id: blockColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: ResponsiveLayout.scaled(10)
            spacing: ResponsiveLayout.scaled(6)
            RowLayout {
                Layout.fillWidth: true
                AppIcon { visible: block.met; glyph: AppIcons.success; color: card.green; size: ResponsiveLayout.scaledIcon(14) }
                PlainText {
                    Layout.fillWidth: true
                    text: block.label
                    color: block.met ? card.green : AppTheme.onSurfaceVariant
                }
                PlainText {
                    objectName: block.objectName + "-figures"
                    text: block.figures
                    font.bold: true
                    color: block.met ? card.green : block.accent
                }
            }
            ProgressBar {
                objectName: block.objectName + "-bar"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: block.progress
                background: Rectangle { implicitHeight: 6; radius: 3; color: AppTheme.alpha(AppTheme.onSurface, 0.10) }
                contentItem: Item {
                    implicitHeight: 6
                    // Anchored to the start: fills from the right in mirrored layouts.
                    Rectangle {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        width: parent.width * block.progress
                        radius: 3
                        color: block.met ? card.green : block.accent
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: ResponsiveLayout.scaled(16)
        spacing: ResponsiveLayout.scaled(12)

        RowLayout {
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(10)
            Rectangle {
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                radius: width / 2
                color: AppTheme.alpha(card.tierColor, 0.14)
                AppIcon { anchors.centerIn: parent; glyph: card.next.icon; color: card.tierColor; size: ResponsiveLayout.scaledIcon(18) }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(2)
                PlainText {
                    objectName: "tier-next-name"
                    Layout.fillWidth: true
                    text: card.next.name
                    font.bold: true
                    color: card.tierColor
                }
                PlainText {
                    Layout.fillWidth: true
                    text: AppLocalizations.upgradeTierHint
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.smallFont()
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
            }
        }
        Requirement {
            objectName: "tier-next-members"
            label: AppLocalizations.members
            figures: card.next.members
            met: card.next.membersMet
            progress: card.next.membersProgress
            accent: card.tierColor
        }
        RowLayout {
            Layout.fillWidth: true
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.15) }
            PlainText { text: "OR"; font.bold: true; color: AppTheme.onSurfaceVariant }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.alpha(AppTheme.onSurface, 0.15) }
        }
        Requirement {
            objectName: "tier-next-commission"
            label: AppLocalizations.commission
            figures: card.next.commission
            met: card.next.commissionMet
            progress: card.next.commissionProgress
            accent: card.green
        }
    }
}
