import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account
import Lumvaren.Test
import Lumvaren.TestSupport

// The profile, devices and account pages in Qt Quick against the local
// backend: the profile's three states, the masked id copied whole, the
// theme switch and the language sheet, the service-log unlock; then every
// page at three widths, light and dark, and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: profilePage; ProfilePage { width: stage.width; height: stage.height } }
    Component { id: devicesPage; DevicesPage { width: stage.width; height: stage.height } }
    Component { id: accountPage; AccountPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "ProfilePages"
    when: windowShown

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name && item.visible)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function settle(page) {
        TestAccount.advance(1000)
        ShotSupport.settle(page)
    }
    function press(item) {
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestAccount.start())
    }

    function test_threeStates() {
        const page = createTemporaryObject(profilePage, stage)
        settle(page)
        // Signed out: the invitation and the shortcuts, no rating, no sign-out.
        verify(find(page, "profile-sign-in"))
        verify(find(page, "profile-wallet-entry"))
        verify(!find(page, "profile-rate-speed-entry"))
        verify(!find(page, "profile-logout"))
        press(find(page, "profile-sign-in"))
        compare(TestAccount.lastNavigation, "push /login")

        // A guest: the card with the guest's words.
        verify(TestAccount.signIn("guest"))
        settle(page)
        verify(!find(page, "profile-sign-in"))
        compare(find(page, "profile-name").text, AppLocalizations.guest)
        verify(find(page, "profile-identifier").text.indexOf(AppLocalizations.guestAccountNotice) >= 0)
        verify(find(page, "profile-logout"))
        // Sign-out warns a guest that nothing comes back.
        press(find(page, "profile-logout"))
        tryVerify(function() { return find(page.Window.window.contentItem, "profile-logout-message") !== null })
        compare(find(page.Window.window.contentItem, "profile-logout-message").text, AppLocalizations.localDataWarning)
        keyClick(Qt.Key_Space)
        tryVerify(function() { return !TestAccount.signedIn() }, 20000)
        tryCompare(TestAccount, "lastNavigation", "go /profile", 5000)

        // An e-mail account: masked id, copied whole; the badge's word.
        verify(TestAccount.signIn("email"))
        settle(page)
        const uid = TestAccount.userUuid()
        const parts = uid.split("-")
        compare(find(page, "profile-uid-text").text, AppLocalizations.uid + ": " + parts[0] + "-****-" + parts[4])
        press(find(page, "profile-uid"))
        compare(TestAccount.clipboardText(), uid)
        const badge = find(page, "profile-membership-badge")
        verify(["MEMBER", "TRIAL", "EXPIRED"].indexOf(badge.text) >= 0)
        compare(badge.text, page.screen.membershipLabel.toUpperCase())
        verify(find(page, "profile-rate-speed-entry"))
        press(find(page, "profile-devices-entry"))
        compare(TestAccount.lastNavigation, "push /device")
        press(find(page, "profile-account-button"))
        compare(TestAccount.lastNavigation, "push /user")
    }

    function test_themeAndLanguage() {
        const page = createTemporaryObject(profilePage, stage)
        settle(page)
        const dark = AppTheme.dark
        const before = String(AppTheme.surface)
        press(find(page, "profile-theme-switch"))
        compare(AppTheme.dark, !dark)
        verify(String(AppTheme.surface) !== before)
        press(find(page, "profile-theme-switch"))
        compare(AppTheme.dark, dark)
        // By mouse: the active label does nothing, the other label and the
        // switch change the theme.
        const active = find(page, dark ? "profile-theme-dark" : "profile-theme-light")
        const other = find(page, dark ? "profile-theme-light" : "profile-theme-dark")
        verify(active.font.weight > other.font.weight)
        mouseClick(active)
        compare(AppTheme.dark, dark)
        mouseClick(other)
        compare(AppTheme.dark, !dark)
        mouseClick(find(page, "profile-theme-track"))
        compare(AppTheme.dark, dark)

        // The sheet's choice re-labels the page at once.
        const english = find(page, "profile-terms-entry").title
        press(find(page, "profile-language-button"))
        const root = page.Window.window.contentItem
        tryVerify(function() { return find(root, "profile-language-fr") !== null }, 5000)
        press(find(root, "profile-language-fr"))
        tryCompare(AppLocalizations, "localeName", "fr", 5000)
        verify(find(page, "profile-terms-entry").title !== english)
        compare(find(page, "profile-terms-entry").title, AppLocalizations.termsOfUse)
        compare(find(page, "profile-language-button").subtitle, "Français")
    }

    function test_fiveTapsUnlockTheServiceLogs() {
        const page = createTemporaryObject(profilePage, stage)
        settle(page)
        const about = find(page, "profile-about-entry")
        for (let i = 0; i < 4; ++i) {
            press(about)
            TestAccount.advance(1900)
        }
        verify(!TestAccount.serviceLogsShown())
        press(about)
        verify(TestAccount.serviceLogsShown())
        compare(KorrinMessenger.message, AppLocalizations.developerModeActivated)
    }

    function test_screenshots() {
        const shots = [
            { page: profilePage, name: "profile-signed-out", signIn: "" },
            { page: profilePage, name: "profile-guest", signIn: "guest" },
            { page: profilePage, name: "profile-signed-in", signIn: "email" },
            { page: devicesPage, name: "devices", signIn: "email" },
            { page: accountPage, name: "account", signIn: "email" },
            { page: accountPage, name: "account-delete", signIn: "username", prepare: function(p) { p.screen.pressDelete() } },
        ]
        const sizes = [390, 960, 1440]
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: sizes, tag: "light" },
            { lang: "en", dark: true, widths: sizes, tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        for (let s = 0; s < shots.length; ++s) {
            verify(TestAccount.start())
            if (shots[s].signIn !== "")
                verify(TestAccount.signIn(shots[s].signIn))
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = createTemporaryObject(shots[s].page, stage, { width: width, height: stage.height })
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    if (shots[s].prepare)
                        shots[s].prepare(page)
                    settle(page)
                    verify(TestAccount.shoot(page, shots[s].name + "-" + width + "-" + variants[v].tag))
                    page.destroy()
                }
            }
        }
        window.width = before
        stage.width = before
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
    }
}
}
