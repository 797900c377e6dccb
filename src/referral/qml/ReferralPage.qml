import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral

// The referral page: header, the four tabs (overview, rewards, network,
// earnings) and their content, which swipes; pull-to-refresh and the header's
// button reload the tab shown. A tab loads once a swipe or a tab change has
// settled.
Rectangle {
    id: page
    objectName: "page-referral"

    property var entry: ({})
    readonly property alias screen: referral
    readonly property alias overviewTab: overview

    color: AppTheme.scaffoldBackground

    ReferralScreen {
        id: referral
        view: page
    }

    // The first load waits for the first frame.
    Connections {
        id: firstFrame
        target: page.Window.window
        enabled: referral.hasApi
        function onFrameSwapped() {
            firstFrame.enabled = false
            referral.start()
        }
    }

    Keys.onEscapePressed: event => { referral.back(); event.accepted = true }

    BrandedScaffold {
        anchors.fill: parent
        visible: !referral.hasApi
        Column {
            anchors.centerIn: parent
            spacing: ResponsiveLayout.scaled(8)
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: AppIcons.error
                opacity: 0.4
                size: ResponsiveLayout.scaledIcon(40)
            }
            PlainText {
                objectName: "referral-unavailable"
                text: AppLocalizations.serviceUnavailable
                color: AppTheme.onSurfaceVariant
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: referral.hasApi
        spacing: 0

        // ---- header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: ResponsiveLayout.scaled(12)
            spacing: ResponsiveLayout.scaled(8)
            BackCircleButton {
                objectName: "referral-back"
                onClicked: referral.back()
            }
            PlainText {
                Layout.fillWidth: true
                text: AppLocalizations.referral
                font.bold: true
                font.pixelSize: ResponsiveLayout.scaledFont(20)
            }
            ReferralIconButton {
                objectName: "referral-refresh"
                glyph: AppIcons.refresh
                iconColor: AppTheme.onSurface
                accessibleName: AppLocalizations.refresh
                onClicked: referral.startReload()
            }
        }

        // ---- tab bar ----
        TabBar {
            id: tabs
            objectName: "referral-tabs"
            Layout.fillWidth: true
            Layout.leftMargin: ResponsiveLayout.scaled(12)
            Layout.rightMargin: ResponsiveLayout.scaled(12)
            currentIndex: referral.currentTab
            onCurrentIndexChanged: swipe.currentIndex = currentIndex
            background: Item {}
            Repeater {
                model: [
                    { key: "overview", label: AppLocalizations.overview },
                    { key: "rewards", label: AppLocalizations.rewards },
                    { key: "network", label: AppLocalizations.network },
                    { key: "earnings", label: AppLocalizations.earnings }
                ]
                delegate: TabButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    objectName: "referral-tab-" + modelData.key
                    width: implicitWidth
                    focusPolicy: Qt.StrongFocus
                    padding: ResponsiveLayout.scaled(10)
                    leftPadding: ResponsiveLayout.scaled(16)
                    rightPadding: ResponsiveLayout.scaled(16)
                    onClicked: { Haptics.tap(); referral.currentTab = index }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: PlainText {
                        text: tabButton.modelData.label
                        color: tabButton.checked ? AppTheme.onPrimary : AppTheme.onSurfaceVariant
                        font.bold: tabButton.checked
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideNone
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: tabButton.checked ? AppTheme.primary
                                                 : tabButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                        FocusRing { visible: tabButton.visualFocus }
                    }
                }
            }
        }

        // ---- tab content ----
        PullToRefreshView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            refreshOperation: function() { referral.startReload() }

            LoadingSpinner {
                objectName: "referral-spinner"
                anchors.centerIn: parent
                visible: referral.showSpinner
            }

            SwipeView {
                id: swipe
                objectName: "referral-swipe"
                anchors.fill: parent
                visible: !referral.showSpinner
                clip: true
                // A tab counts as shown once the swipe has come to rest.
                function settle() {
                    if (!contentItem.moving)
                        referral.currentTab = currentIndex
                }
                onCurrentIndexChanged: settle()
                Connections {
                    target: swipe.contentItem
                    function onMovingChanged() { swipe.settle() }
                }
                ReferralOverviewTab { id: overview; objectName: "referral-overview"; screen: referral }
                ReferralRewardsTab { objectName: "referral-rewards"; screen: referral }
                ReferralNetworkTab { objectName: "referral-network"; screen: referral }
                ReferralEarningsTab { objectName: "referral-earnings"; screen: referral }
            }
        }
    }
}
