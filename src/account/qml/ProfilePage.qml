import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account
import Lumvaren.Session

// The profile tab: the account card (or the invitation to sign in and the
// quick shortcuts), the theme and language preferences, the help entries,
// the app entries and sign-out.
Rectangle {
    id: page
    objectName: "page-profile"

    property var entry: ({})
    readonly property bool showLoginGuide: !!(entry && entry.params && entry.params.showLoginGuide)
    readonly property alias screen: profile
    readonly property bool wide: width >= 740

    color: AppTheme.surface

    ProfileScreen {
        id: profile
        view: page
    }

    BrandedScaffold {
        anchors.fill: parent
        visible: !profile.hasApi
        Text {
            objectName: "profile-unavailable"
            anchors.centerIn: parent
            text: AppLocalizations.serviceUnavailable
            textFormat: Text.PlainText
            color: AppTheme.onSurfaceVariant
        }
    }

    ResponsiveRefreshPage {
        id: body
        anchors.fill: parent
        visible: profile.hasApi
        spacing: ResponsiveLayout.scaled(16)
        refreshOperation: function() { profile.startRefresh() }

        PageHeader {
            Layout.fillWidth: true
            width: body.contentWidth
            title: AppLocalizations.profile
            NoticeBellButton {
                NoticeBell { id: noticeBell }
                signedIn: noticeBell.signedIn
                count: noticeBell.count
                onOpenRequested: path => profile.openRoute(path)
            }
            AbstractButton {
                id: refreshButton
                objectName: "profile-refresh"
                implicitWidth: ResponsiveLayout.scaled(40)
                implicitHeight: implicitWidth
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.refresh
                ToolTip.visible: hovered
                ToolTip.text: AppLocalizations.refresh
                onClicked: profile.startRefresh()
                Keys.onReturnPressed: profile.startRefresh()
                contentItem: AppIcon { glyph: AppIcons.refresh; size: ResponsiveLayout.scaledIcon(20); color: AppTheme.onSurface }
                background: Rectangle {
                    radius: width / 2
                    color: refreshButton.hovered ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    FocusRing { visible: refreshButton.visualFocus }
                }
            }
        }

        // ---- account ----------------------------------------------------------
        ColumnLayout {
            width: body.contentWidth
            spacing: ResponsiveLayout.scaled(16)

            // Not signed in: the invitation.
            ProfileMenuItem {
                objectName: "profile-sign-in"
                visible: !profile.isSignedIn
                implicitHeight: ResponsiveLayout.scaled(76)
                glyph: AppIcons.user
                title: AppLocalizations.guest + " · " + AppLocalizations.signIn
                onActivated: profile.openLogin()
                Rectangle {
                    objectName: "profile-login-guide"
                    visible: page.showLoginGuide
                    anchors.fill: parent
                    radius: ResponsiveLayout.scaledRadius(14)
                    color: "transparent"
                    border.width: 2
                    border.color: AppTheme.primary
                    SequentialAnimation on opacity {
                        running: page.showLoginGuide && !profile.isSignedIn
                        loops: Animation.Infinite
                        NumberAnimation { from: 0; to: 0.5; duration: 1200; easing.type: Easing.InOutCubic }
                        NumberAnimation { from: 0.5; to: 0; duration: 1200; easing.type: Easing.InOutCubic }
                    }
                }
            }

            SectionHeader {
                visible: !profile.isSignedIn
                Layout.fillWidth: true
                title: AppLocalizations.accountInformation
            }

            // The four shortcuts: in the card when signed in, else in the quick-access section.
            GridLayout {
                id: tiles
                Layout.fillWidth: true
                readonly property bool oneRow: !profile.isSignedIn && width >= 600
                columns: oneRow ? 4 : 2
                columnSpacing: ResponsiveLayout.scaled(10)
                rowSpacing: ResponsiveLayout.scaled(10)
                ProfileMenuItem {
                    objectName: "profile-wallet-entry"
                    tile: true
                    glyph: AppIcons.wallet
                    title: AppLocalizations.wallet
                    subtitle: profile.isSignedIn ? "$*** AUD" : AppLocalizations.viewAll
                    onActivated: profile.openRoute("/wallet")
                }
                ProfileMenuItem {
                    objectName: "profile-orders-entry"
                    tile: true
                    glyph: AppIcons.receipt
                    title: AppLocalizations.orders
                    subtitle: AppLocalizations.viewAll
                    onActivated: profile.openRoute("/order")
                }
                ProfileMenuItem {
                    objectName: "profile-devices-entry"
                    tile: true
                    glyph: AppIcons.laptop
                    title: AppLocalizations.devices
                    subtitle: profile.isSignedIn && profile.deviceCount !== 0 ? String(profile.deviceCount) : AppLocalizations.viewAll
                    onActivated: profile.openRoute("/device")
                }
                ProfileMenuItem {
                    objectName: "profile-referral-entry"
                    tile: true
                    glyph: AppIcons.userGroup
                    title: AppLocalizations.referral
                    subtitle: profile.isSignedIn && profile.referralCode !== "" ? profile.referralCode : AppLocalizations.viewAll
                    onActivated: profile.openRoute("/referral")
                }
            }

            // Signed in: who it is.
            Rectangle {
                objectName: "profile-account-card"
                visible: profile.isSignedIn
                Layout.fillWidth: true
                implicitHeight: identity.implicitHeight + 2 * ResponsiveLayout.scaled(18)
                radius: ResponsiveLayout.scaledRadius(16)
                color: AppTheme.alpha(AppTheme.primary, 0.06)
                border.width: 1
                border.color: AppTheme.alpha(AppTheme.outline, 0.35)

                ColumnLayout {
                    id: identity
                    anchors.fill: parent
                    anchors.margins: ResponsiveLayout.scaled(18)
                    spacing: ResponsiveLayout.scaled(10)

                    GridLayout {
                        Layout.fillWidth: true
                        columns: identity.width >= 420 * ResponsiveLayout.textScale ? 2 : 1
                        columnSpacing: ResponsiveLayout.scaled(12)
                        Text {
                            objectName: "profile-name"
                            Layout.fillWidth: true
                            text: profile.displayName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppTheme.onSurface
                            font.pixelSize: ResponsiveLayout.scaledFont(22)
                            font.weight: Font.Bold
                        }
                        AppButton {
                            objectName: "profile-account-button"
                            primary: false
                            leadingIcon: AppIcons.user
                            label: AppLocalizations.accountInformation
                            onClicked: profile.openRoute("/user")
                        }
                    }
                    Text {
                        objectName: "profile-identifier"
                        Layout.fillWidth: true
                        text: (profile.isUsernameAccount ? AppLocalizations.username : AppLocalizations.email) + ": " + profile.identifier
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(14)
                    }
                    AbstractButton {
                        id: uidLine
                        objectName: "profile-uid"
                        Layout.fillWidth: true
                        implicitHeight: uidRow.implicitHeight + 4
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: AppLocalizations.uid
                        onClicked: profile.copyUserId()
                        Keys.onReturnPressed: profile.copyUserId()
                        contentItem: RowLayout {
                            id: uidRow
                            spacing: ResponsiveLayout.scaled(6)
                            Text {
                                objectName: "profile-uid-text"
                                Layout.fillWidth: true
                                text: AppLocalizations.uid + ": " + profile.maskedUserId
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: AppTheme.onSurfaceVariant
                                font.pixelSize: ResponsiveLayout.scaledFont(14)
                            }
                            AppIcon { glyph: AppIcons.copy; color: AppTheme.primary }
                        }
                        background: FocusRing { visible: uidLine.visualFocus }
                    }
                    ProgressBar {
                        objectName: "profile-membership-progress"
                        visible: profile.isMembershipLoading
                        indeterminate: true
                        Layout.fillWidth: true
                    }
                    Rectangle {
                        visible: !profile.isMembershipLoading
                        implicitWidth: badgeText.implicitWidth + ResponsiveLayout.scaled(20)
                        implicitHeight: badgeText.implicitHeight + ResponsiveLayout.scaled(8)
                        radius: height / 2
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: profile.membershipLabel === "Member" ? "#2E7D32" : profile.membershipLabel === "Trial" ? "#1565C0" : "#757575" }
                            GradientStop { position: 1; color: profile.membershipLabel === "Member" ? "#4FC3F7" : profile.membershipLabel === "Trial" ? "#42A5F5" : "#9E9E9E" }
                        }
                        Text {
                            id: badgeText
                            objectName: "profile-membership-badge"
                            anchors.centerIn: parent
                            text: profile.membershipLabel.toUpperCase()
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: ResponsiveLayout.scaledFont(12)
                            font.weight: Font.Bold
                        }
                    }
                    Text {
                        objectName: "profile-registered"
                        Layout.fillWidth: true
                        text: AppLocalizations.registered + ": " + profile.registrationDate
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.onSurfaceVariant
                        font.pixelSize: ResponsiveLayout.scaledFont(14)
                    }
                }
            }
        }

        GridLayout {
            width: body.contentWidth
            columns: page.wide ? 2 : 1
            columnSpacing: ResponsiveLayout.scaled(24)
            rowSpacing: ResponsiveLayout.scaled(16)

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 6
                spacing: ResponsiveLayout.scaled(12)

                // ---- preferences ----------------------------------------------
                SectionHeader { Layout.fillWidth: true; title: AppLocalizations.settings }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: ResponsiveLayout.scaled(12)
                    ProfileThemeSwitch {
                        objectName: "profile-theme-switch"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        dark: profile.isDark
                        onToggleRequested: profile.toggleTheme()
                    }
                    ProfileMenuItem {
                        objectName: "profile-language-button"
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        tile: true
                        glyph: AppIcons.language
                        title: AppLocalizations.language
                        subtitle: profile.languageName !== "" ? profile.languageName : AppLocalizations.systemLabel
                        onActivated: page.showLanguageSheet()
                    }
                }

                // ---- help -----------------------------------------------------
                SectionHeader { Layout.fillWidth: true; title: AppLocalizations.privacyAndSupport }
                ProfileMenuItem {
                    objectName: "profile-terms-entry"
                    glyph: AppIcons.document
                    title: AppLocalizations.termsOfUse
                    onActivated: profile.openUserAgreement()
                }
                ProfileMenuItem {
                    objectName: "profile-privacy-entry"
                    glyph: AppIcons.privacy
                    title: AppLocalizations.privacyPolicy
                    onActivated: profile.openPrivacyPolicy()
                }
                ProfileMenuItem {
                    objectName: "profile-support-entry"
                    glyph: AppIcons.headset
                    title: AppLocalizations.support
                    showDot: profile.hasUnreadSupportReplies
                    onActivated: profile.openSupport()
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 4
                spacing: ResponsiveLayout.scaled(12)

                // ---- app ------------------------------------------------------
                SectionHeader { Layout.fillWidth: true; title: AppLocalizations.about }
                ProfileMenuItem {
                    objectName: "profile-rate-speed-entry"
                    visible: profile.isSignedIn
                    glyph: AppIcons.medal
                    title: AppLocalizations.rateTheSpeed
                    onActivated: page.openRating()
                }
                ProfileMenuItem {
                    objectName: "profile-homepage-entry"
                    glyph: AppIcons.earth
                    title: AppLocalizations.homepage
                    onActivated: profile.openWebsite()
                }
                ExpandableCard {
                    objectName: "profile-about-entry"
                    Layout.fillWidth: true
                    boxedIcon: true
                    iconBoxKey: "profile-about-icon-box"
                    leadingIcon: AppIcons.privacy
                    title: AppLocalizations.aboutApp(AppLocalizations.appTitle)
                    expanded: profile.expandedSection === "about"
                    onToggled: profile.toggleAbout()
                    content: Component {
                        ColumnLayout {
                            objectName: "profile-about-body"
                            spacing: ResponsiveLayout.scaled(16)
                            Text {
                                Layout.fillWidth: true
                                text: AppLocalizations.appTitle + (profile.appVersion !== "" ? "\n" + AppLocalizations.version + " " + profile.appVersion : "")
                                textFormat: Text.PlainText
                                color: AppTheme.onSurface
                                font.weight: Font.DemiBold
                                wrapMode: Text.Wrap
                            }
                            Text {
                                Layout.fillWidth: true
                                text: AppLocalizations.securityProtocolDescription(AppLocalizations.appTitle)
                                textFormat: Text.PlainText
                                color: AppTheme.onSurfaceVariant
                                wrapMode: Text.Wrap
                                lineHeight: 1.5
                            }
                        }
                    }
                }
            }
        }

        // ---- sign-out ---------------------------------------------------------
        ProfileMenuItem {
            objectName: "profile-logout"
            visible: profile.isSignedIn
            width: Math.min(body.contentWidth, ResponsiveLayout.scaled(340))
            glyph: AppIcons.signIn
            iconColor: AppTheme.alpha(AppTheme.error, 0.8)
            titleColor: AppTheme.alpha(AppTheme.error, 0.8)
            title: AppLocalizations.logout
            enabled: !profile.isLoading
            onActivated: if (TapGuard.allow("logout_button", 500)) page.showLogoutDialog()
        }
    }

    // ---- sheets and dialogs -------------------------------------------------
    function showLanguageSheet() {
        return Sheets.showActionSheet(languageBody, page, languageAction, AppIcons.language,
                                      AppLocalizations.selectLanguage)
    }
    Component {
        id: languageBody
        ListView {
            objectName: "profile-language-sheet"
            property var sheet: null
            clip: true
            model: profile.languageOptions()
            delegate: ItemDelegate {
                id: option
                objectName: "profile-language-" + modelData.code
                width: ListView.view.width
                focusPolicy: Qt.StrongFocus
                readonly property bool current: modelData.code === profile.currentLanguage
                text: modelData.code === "system" ? AppLocalizations.systemLabel : modelData.name
                function choose() {
                    profile.selectLanguage(modelData.code)
                    if (option.ListView.view.sheet)
                        option.ListView.view.sheet.pop()
                }
                onClicked: choose()
                Keys.onReturnPressed: choose()
                contentItem: RowLayout {
                    Text {
                        Layout.fillWidth: true
                        text: option.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppTheme.onSurface
                        font.pixelSize: ResponsiveLayout.scaledFont(15)
                    }
                    AppIcon { visible: option.current; glyph: AppIcons.check; color: AppTheme.primary }
                }
                background: Rectangle {
                    color: option.current ? AppTheme.alpha(AppTheme.primary, 0.08) : "transparent"
                    // Drawn inside: the rows span the list, which clips.
                    FocusRing { visible: option.visualFocus; gap: -PageLayout.focusRingGap }
                }
            }
        }
    }
    Component {
        id: languageAction
        AppButton {
            objectName: "profile-language-close"
            property var sheet: null
            label: AppLocalizations.close
            onClicked: if (sheet) sheet.pop()
        }
    }

    function openRating() {
        return Sheets.showAppModalSheet(ratingSheet, page)
    }
    Component {
        id: ratingSheet
        RatingSheet {}
    }

    function showLogoutDialog() {
        logoutDialog.guest = profile.isGuest
        logoutDialog.open()
    }
    Popup {
        id: logoutDialog
        objectName: "profile-logout-dialog"
        property bool guest: false
        modal: true
        focus: true
        anchors.centerIn: parent
        width: Math.min(page.width - 32, ResponsiveLayout.scaled(400))
        padding: ResponsiveLayout.scaled(20)
        onOpened: logoutConfirm.forceActiveFocus()
        background: Rectangle {
            radius: ResponsiveLayout.scaledRadius(20)
            color: AppTheme.surface
            border.color: AppTheme.alpha(AppTheme.outline, 0.4)
        }
        contentItem: ColumnLayout {
            spacing: ResponsiveLayout.scaled(16)
            Text {
                Layout.fillWidth: true
                text: AppLocalizations.logout
                textFormat: Text.PlainText
                color: AppTheme.onSurface
                font.pixelSize: ResponsiveLayout.scaledFont(18)
                font.weight: Font.Bold
            }
            Text {
                objectName: "profile-logout-message"
                Layout.fillWidth: true
                text: logoutDialog.guest ? AppLocalizations.localDataWarning : AppLocalizations.confirmLogout
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppTheme.onSurfaceVariant
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: ResponsiveLayout.scaled(12)
                AppButton {
                    objectName: "profile-logout-cancel"
                    Layout.fillWidth: true
                    primary: false
                    label: AppLocalizations.cancel
                    onClicked: logoutDialog.close()
                }
                AppButton {
                    id: logoutConfirm
                    objectName: "profile-logout-confirm"
                    Layout.fillWidth: true
                    destructive: true
                    label: AppLocalizations.logout
                    onClicked: {
                        if (!TapGuard.allow("logout_confirm_button", 1000))
                            return
                        logoutDialog.close()
                        profile.logout()
                    }
                }
            }
        }
    }
}
