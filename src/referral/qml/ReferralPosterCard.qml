import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The poster card: its title, the poster in a decorative frame (the frame is
// not part of the shared image), and the hint row that shares it. A long
// press on the poster saves it as a PNG; so do Enter and Return (or the S
// key) while the poster has the keyboard focus.
SurfaceCard {
    id: card
    objectName: "referral-poster-card"

    required property ReferralScreen screen
    readonly property alias poster: poster

    ColumnLayout {
        width: card.width - card.insets.left - card.insets.right
        spacing: ResponsiveLayout.scaled(12)

        PlainText {
            Layout.fillWidth: true
            text: AppLocalizations.yourReferralPoster
            font.bold: true
            font.pixelSize: ResponsiveLayout.scaledFont(16)
        }

        // The frame around the captured area.
        Rectangle {
            id: frame
            Layout.fillWidth: true
            implicitHeight: poster.implicitHeight + 2 * border.width + ResponsiveLayout.scaled(12)
            radius: ResponsiveLayout.scaledRadius(14)
            color: AppTheme.alpha("#13795B", 0.10)
            border.width: ResponsiveLayout.scaled(2)
            border.color: AppTheme.alpha("#13795B", 0.45)

            ReferralPosterItem {
                id: poster
                objectName: "referral-poster"
                x: (frame.width - width) / 2
                y: (frame.height - height) / 2
                width: frame.width - 2 * frame.border.width - ResponsiveLayout.scaled(12)
                height: implicitHeight
                code: card.screen.code
                link: card.screen.posterLink
                days: card.screen.posterDays
                textScale: ResponsiveLayout.textScale
                activeFocusOnTab: true
                // The poster is an image: it never mirrors.
                LayoutMirroring.enabled: false
                Accessible.role: Accessible.Graphic
                Accessible.name: AppLocalizations.yourReferralPoster
                Keys.onReturnPressed: card.screen.onPosterLongPress()
                Keys.onEnterPressed: card.screen.onPosterLongPress()
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_S) {
                        card.screen.onPosterLongPress()
                        event.accepted = true
                    }
                }
                Component.onCompleted: card.screen.poster = poster

                TapHandler {
                    objectName: "referral-poster-press"
                    longPressThreshold: 0.6
                    onLongPressed: card.screen.onPosterLongPress()
                }
                FocusRing { visible: poster.activeFocus }
            }
        }

        // The hint row shares the poster.
        AbstractButton {
            id: hint
            objectName: "referral-poster-share"
            Layout.fillWidth: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: AppLocalizations.shareQrHint
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: card.screen.onSharePosterTap()
            implicitHeight: hintRow.implicitHeight + ResponsiveLayout.scaled(12)
            contentItem: RowLayout {
                id: hintRow
                spacing: ResponsiveLayout.scaled(8)
                AppIcon {
                    glyph: AppIcons.send
                    color: AppTheme.primary
                    size: ResponsiveLayout.scaledIcon(16)
                }
                PlainText {
                    Layout.fillWidth: true
                    text: AppLocalizations.shareQrHint
                    color: AppTheme.onSurfaceVariant
                    font.pixelSize: ResponsiveLayout.smallFont()
                    wrapMode: Text.WordWrap
                    elide: Text.ElideNone
                }
            }
            background: Rectangle {
                radius: ResponsiveLayout.scaledRadius(8)
                color: hint.down ? AppTheme.alpha(AppTheme.primary, 0.12)
                                 : hint.hovered ? AppTheme.alpha(AppTheme.primary, 0.06) : "transparent"
                FocusRing { visible: hint.visualFocus }
            }
        }
    }
}
