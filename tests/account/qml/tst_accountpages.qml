import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Account
import Lumvaren.Test
import Lumvaren.TestSupport

// The account pages as a desktop form, by keyboard, against the local
// backend: Tab follows the fields, Enter submits, the password shows only
// on request, Ctrl+V pastes a code; then every page and step at three
// widths, light and dark, and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: loginPage; LoginPage { width: stage.width; height: stage.height } }
    Component { id: registerPage; RegisterPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "AccountPages"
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
    // The entrance runs on the test's clock.
    function settle(page) {
        TestAccount.advance(1000)
        ShotSupport.settle(page)
    }
    function focused(page) { return page.Window.window.activeFocusItem }
    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    property int shotCount: 0
    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestAccount.start())
    }

    function test_signInByKeyboard() {
        const page = createTemporaryObject(loginPage, stage)
        settle(page)
        const identifier = find(page, "login-identifier-input")
        const password = find(page, "login-password-input")
        tryVerify(function() { return identifier.activeFocus })
        typeText("ann@mail.lumvaren.test")
        keyClick(Qt.Key_Tab)
        verify(password.activeFocus)
        compare(password.echoMode, TextInput.Password)
        typeText("SECRET-password-1")
        compare(page.screen.password, "SECRET-password-1")
        // The eye is the next stop; Space shows the text, again hides it.
        keyClick(Qt.Key_Tab)
        compare(focused(page).objectName, "login-password-toggle")
        keyClick(Qt.Key_Space)
        compare(password.echoMode, TextInput.Normal)
        keyClick(Qt.Key_Space)
        compare(password.echoMode, TextInput.Password)
        keyClick(Qt.Key_Tab)
        compare(focused(page).objectName, "login-submit")
        // Enter in a field submits.
        password.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryCompare(KorrinMessenger, "message", AppLocalizations.signIn, 20000)
        verify(TestAccount.signedIn())
        compare(TestAccount.lastNavigation, "")
        TestAccount.advance(499)
        compare(TestAccount.lastNavigation, "")
        TestAccount.advance(1)
        compare(TestAccount.lastNavigation, "go /dashboard")
    }

    function test_resetWithAPastedCode() {
        const page = createTemporaryObject(loginPage, stage)
        settle(page)
        tryVerify(function() { return find(page, "login-identifier-input").activeFocus })
        typeText("ann@mail.lumvaren.test")
        // Tab through the fields to the forgot-password link.
        for (let i = 0; i < 6 && focused(page).objectName !== "login-forgot-password"; ++i)
            keyClick(Qt.Key_Tab)
        compare(focused(page).objectName, "login-forgot-password")
        keyClick(Qt.Key_Space)
        verify(page.screen.isResetMode)
        tryVerify(function() { return find(page, "login-reset-email-input").activeFocus })
        compare(find(page, "login-reset-email-input").text, "ann@mail.lumvaren.test")
        keyClick(Qt.Key_Tab)
        verify(find(page, "login-new-password-input").activeFocus)
        typeText("SECRET-fresh-1")
        keyClick(Qt.Key_Tab) // the eye
        keyClick(Qt.Key_Tab)
        verify(find(page, "login-confirm-password-input").activeFocus)
        typeText("SECRET-fresh-1")
        keyClick(Qt.Key_Enter)
        tryCompare(page.screen, "resetStep", 1, 20000)
        ShotSupport.settle(page) // the panel's slide runs on the animation clock
        const box0 = find(page, "code-box-0")
        tryVerify(function() { return box0.activeFocus })
        TestAccount.shoot(page, "login-reset-code-960-light")
        const code = TestAccount.codeSentTo("ann@mail.lumvaren.test")
        compare(code.length, 6)
        TestAccount.setClipboard(code.slice(0, 3) + "-" + code.slice(3))
        keySequence(StandardKey.Paste)
        tryCompare(TestAccount, "lastNavigation", "go /dashboard", 20000)
        compare(KorrinMessenger.message, AppLocalizations.passwordResetSuccessfully)
    }

    function test_registrationTabOrderAndEnter() {
        const page = createTemporaryObject(registerPage, stage)
        settle(page)
        const name = find(page, "register-username-input")
        tryVerify(function() { return name.activeFocus })
        typeText("keyboard_User1!")
        compare(name.text, "keyboardUser1")
        const order = ["register-password-input", "register-password-toggle",
                       "register-confirm-password-input", "register-confirm-password-toggle",
                       "register-referral-input"]
        for (let i = 0; i < order.length; ++i) {
            keyClick(Qt.Key_Tab)
            compare(focused(page).objectName, order[i])
            if (i === 0 || i === 2)
                typeText("SECRET-pw-77")
        }
        typeText("fr iend_x")
        compare(find(page, "register-referral-input").text, "FRIENDX")
        keyClick(Qt.Key_Return)
        tryCompare(KorrinMessenger, "message", AppLocalizations.registrationSuccessful, 20000)
        TestAccount.advance(500)
        compare(TestAccount.lastNavigation, "go /dashboard")
    }

    function test_screenshots() {
        const shots = [
            { page: loginPage, name: "login", prepare: function(p) {} },
            { page: loginPage, name: "login-reset", prepare: function(p) { p.screen.openResetPassword() } },
            { page: registerPage, name: "register-username", prepare: function(p) {} },
            { page: registerPage, name: "register-email", prepare: function(p) { p.screen.signupMode = "email" } },
            { page: registerPage, name: "register-consents", prepare: function(p) {
                const scroll = find(p, "register-scroll")
                settle(p)
                scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)
            } },
            { page: loginPage, name: "login-reset-code", prepare: function(p) {
                p.screen.identifier = "ann@mail.lumvaren.test"
                p.screen.openResetPassword()
                p.screen.newPassword = "SECRET-shot-pw"
                p.screen.confirmPassword = "SECRET-shot-pw"
                p.screen.pressResetAction()
                tryCompare(p.screen, "resetStep", 1, 20000)
            } },
            { page: registerPage, name: "register-code", prepare: function(p) {
                p.screen.signupMode = "email"
                p.screen.email = "shot" + (++shotCount) + "@mail.lumvaren.test"
                p.screen.password = "SECRET-shot-pw"
                p.screen.confirmPassword = "SECRET-shot-pw"
                p.screen.pressSubmit()
                tryCompare(p.screen, "showCodeStep", true, 20000)
            } },
        ]
        const sizes = [390, 960, 1440]
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: sizes, tag: "light" },
            { lang: "en", dark: true, widths: sizes, tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        for (let v = 0; v < variants.length; ++v) {
            AppLocalizations.useLanguage(variants[v].lang)
            AppTheme.dark = variants[v].dark
            for (let w = 0; w < variants[v].widths.length; ++w) {
                const width = variants[v].widths[w]
                window.width = width
                stage.width = width
                for (let s = 0; s < shots.length; ++s) {
                    const page = createTemporaryObject(shots[s].page, stage, { width: width, height: stage.height })
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    shots[s].prepare(page)
                    settle(page)
                    verify(TestAccount.shoot(page, shots[s].name + "-" + width + "-" + variants[v].tag))
                    page.destroy()
                }
            }
        }
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
        window.width = before
        stage.width = before
    }
}
}
