import QtQuick
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The overview tab: the code card with the tier badge and the link rows, and
// beside it (below it on narrow windows) the slot of the poster card.
Flickable {
    id: tab

    required property ReferralScreen screen
    // The poster card goes here; empty, it takes no room.
    readonly property alias posterSlot: posterSlot
    readonly property bool wide: width >= 700

    contentWidth: width
    Component.onCompleted: screen.shareOrigin = tab
    contentHeight: grid.implicitHeight + ResponsiveLayout.scaled(32)
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    GridLayout {
        id: grid
        x: ResponsiveLayout.scaled(16)
        y: ResponsiveLayout.scaled(16)
        width: tab.width - ResponsiveLayout.scaled(32)
        columns: tab.wide ? 2 : 1
        columnSpacing: ResponsiveLayout.scaled(16)
        rowSpacing: ResponsiveLayout.scaled(16)

        SurfaceCard {
            id: codeCard
            objectName: "referral-code-card"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop

            ColumnLayout {
                width: codeCard.width - codeCard.insets.left - codeCard.insets.right
                spacing: ResponsiveLayout.scaled(16)

                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(12)
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: ResponsiveLayout.scaled(6)
                        PlainText {
                            Layout.fillWidth: true
                            text: AppLocalizations.yourReferralCode
                            color: AppTheme.onSurfaceVariant
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: codeLine.implicitHeight + ResponsiveLayout.scaled(12)
                            radius: ResponsiveLayout.scaledRadius(10)
                            color: AppTheme.alpha(AppTheme.primary, 0.08)
                            RowLayout {
                                id: codeLine
                                anchors.fill: parent
                                anchors.leftMargin: ResponsiveLayout.scaled(12)
                                anchors.rightMargin: ResponsiveLayout.scaled(4)
                                PlainText {
                                    objectName: "referral-code"
                                    Layout.fillWidth: true
                                    text: tab.screen.code
                                    font.family: "monospace"
                                    font.bold: true
                                    font.pixelSize: ResponsiveLayout.scaledFont(20)
                                    LayoutMirroring.enabled: false
                                    horizontalAlignment: Text.AlignLeft
                                }
                                ReferralIconButton {
                                    objectName: "referral-copy-code"
                                    glyph: AppIcons.copy
                                    accessibleName: AppLocalizations.codeCopied
                                    onClicked: tab.screen.copyCode()
                                }
                            }
                        }
                    }
                    // The tier badge.
                    Rectangle {
                        objectName: "referral-tier-badge"
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: ResponsiveLayout.scaled(76)
                        implicitHeight: implicitWidth
                        radius: width / 2
                        color: tab.screen.tierColor
                        Column {
                            anchors.centerIn: parent
                            spacing: ResponsiveLayout.scaled(2)
                            AppIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                glyph: tab.screen.tierIcon
                                color: "white"
                                size: ResponsiveLayout.scaledIcon(22)
                            }
                            PlainText {
                                objectName: "referral-tier-name"
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(implicitWidth, ResponsiveLayout.scaled(68))
                                text: tab.screen.tierName
                                color: "white"
                                font.bold: true
                                font.pixelSize: ResponsiveLayout.smallFont()
                                horizontalAlignment: Text.AlignHCenter
                            }
                        }
                    }
                }

                Repeater {
                    model: tab.screen.linkRows
                    delegate: ReferralLinkRow {
                        required property var modelData
                        objectName: "referral-link-" + modelData.kind
                        Layout.fillWidth: true
                        title: modelData.title
                        hint: modelData.hint
                        link: modelData.link
                        onCopyRequested: tab.screen.copyLink(modelData.link)
                        ReferralIconButton {
                            objectName: "referral-link-share"
                            parent: shareSlot
                            glyph: AppIcons.send
                            accessibleName: AppLocalizations.share
                            onClicked: tab.screen.shareLink(modelData.link)
                        }
                    }
                }
            }
        }

        Item {
            id: posterSlot
            objectName: "referral-poster-slot"
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: !tab.wide
            Layout.preferredWidth: tab.wide ? ResponsiveLayout.scaled(360) : -1
            implicitHeight: childrenRect.height
            visible: tab.screen.showPoster

            ReferralPosterCard {
                width: posterSlot.width
                visible: tab.screen.showPoster
                screen: tab.screen
            }
        }
    }
}
