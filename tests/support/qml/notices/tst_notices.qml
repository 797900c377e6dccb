import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Session
import Lumvaren.Support
import Lumvaren.Test
import Lumvaren.TestSupport

// The notice bell, the popup of a new notice, the notices page and the
// compose dialog in Qt Quick against the local backend on the fake clock;
// then the page, the popup and the dialog at three widths, light and dark,
// and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: noticesPage; NoticesPage { width: stage.width; height: stage.height } }
    Component { id: bareScreen; NoticesScreen {} }
    Component { id: popupDialog; NoticePopupDialog { parent: T.Overlay.overlay } }
    Component {
        id: headerBell
        NoticeBellButton {
            NoticeBell { id: bellState }
            signedIn: bellState.signedIn
            count: bellState.count
            property string opened: ""
            onOpenRequested: path => opened = path
        }
    }
    Component {
        id: plainBell
        NoticeBellButton {
            property string opened: ""
            onOpenRequested: path => opened = path
        }
    }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "Notices"
    when: windowShown

    readonly property string markup: "<b>x</b><img src=\"https://images.example.test/x.png\">"

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name && item.visible)
            return item
        const kids = item.children
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    function findAnywhere(name) {
        return find(stage.Window.window.contentItem, name) || find(stage.Window.window.overlay, name)
    }
    function settle(item) {
        TestNotices.settleLoads()
        TestNotices.advance(10)
        ShotSupport.settle(item)
    }
    function press(item) {
        verify(item)
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        KorrinMessenger.hide()
        verify(TestNotices.start())
    }

    // ---- the bell ------------------------------------------------------------

    function test_badge_data() {
        return [
            { tag: "none", count: 0, badge: false, text: "", value: "" },
            { tag: "seven", count: 7, badge: true, text: "7", value: "7" },
            { tag: "ninety-nine", count: 99, badge: true, text: "99", value: "99" },
            { tag: "a hundred", count: 100, badge: true, text: "99+", value: "100" },
        ]
    }
    function test_badge(data) {
        const bell = createTemporaryObject(plainBell, stage, { count: data.count, signedIn: true })
        ShotSupport.settle(bell)
        compare(find(bell, "notice-unread-badge") !== null, data.badge)
        if (data.badge)
            compare(find(bell, "notice-unread-badge-text").text, data.text)
        compare(bell.accessibleValue, data.value)
        compare(bell.Accessible.name, AppLocalizations.notice)
        verify(TestNotices.shoot(bell, "notice-bell-" + data.count))
    }

    function test_signedOutBellGoesToLogin() {
        // A stale count while signed out: the badge shows it, the tap signs in.
        const bell = createTemporaryObject(plainBell, stage, { count: 4, signedIn: false })
        verify(find(bell, "notice-unread-badge"))
        press(bell)
        compare(bell.opened, "/login")

        // The header's bell while signed out starts no popup check.
        const header = createTemporaryObject(headerBell, stage)
        const popup = createTemporaryObject(popupDialog, stage)
        settle(header)
        press(header)
        compare(header.opened, "/login")
        verify(!popup.visible)
        compare(TestNotices.requestsUnder("/notices"), 0)
    }

    function test_headerBellFollowsTheProvider() {
        verify(TestNotices.signIn())
        const popup = createTemporaryObject(popupDialog, stage)
        const bell = createTemporaryObject(headerBell, stage)
        settle(bell)
        // The first frame refreshed the count; two unread from the start.
        compare(TestNotices.count("GET /notices/unread-count"), 1)
        compare(find(bell, "notice-unread-badge-text").text, "2")
        tryVerify(function() { return popup.visible })
        press(findAnywhere("notice-popup-close-button"))
        tryVerify(function() { return !popup.visible })
        press(bell)
        compare(bell.opened, "/notices")
    }

    // ---- the popup ---------------------------------------------------------

    function test_popupShowsTheNewestOnce() {
        verify(TestNotices.signIn())
        TestNotices.addNotice("n-3", "Black Friday", testCase.markup, "2025-07-01T10:00:00")
        TestNotices.forgetNoticesKeepCount()
        const popup = createTemporaryObject(popupDialog, stage)
        TestNotices.checkPopup()
        settle(stage)
        tryVerify(function() { return popup.visible })
        compare(TestNotices.count("GET /notices"), 1)
        verify(findAnywhere("notice-popup-item-n-3"))
        verify(!findAnywhere("notice-popup-item-n-1"))
        compare(findAnywhere("notice-popup-more-unread").text, "2 more unread in your inbox")
        compare(TestNotices.seenCount(), 3)
        // Markup shows as text: nothing rendered, nothing fetched.
        const item = findAnywhere("notice-popup-item-n-3")
        let shown = null
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i].text === testCase.markup)
                shown = item.children[i]
        }
        verify(shown)
        compare(shown.textFormat, Text.PlainText)
        verify(TestNotices.shoot(popup.contentItem, "notice-popup"))

        press(findAnywhere("notice-popup-view-all"))
        tryVerify(function() { return !popup.visible })
        compare(TestNotices.lastNavigation, "push /notices")
        // The popup marked nothing read.
        compare(TestNotices.count("POST /notices/n-3/read"), 0)

        // Again at the same count: no popup, no request.
        TestNotices.checkPopup()
        settle(stage)
        verify(!popup.visible)
        compare(TestNotices.count("GET /notices"), 1)

        // Escape closes a popup too.
        TestNotices.addNotice("n-4", "Fourth", "Fourth notice body", "2025-07-02T10:00:00")
        verify(TestNotices.loadNotices())
        TestNotices.checkPopup()
        tryVerify(function() { return popup.visible })
        verify(findAnywhere("notice-popup-item-n-4"))
        verify(!findAnywhere("notice-popup-more-unread"))
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !popup.visible })
    }

    // ---- the page -------------------------------------------------------------

    function test_cardsMarkRead() {
        verify(TestNotices.signIn())
        TestNotices.addNotice("42", "Planned maintenance", testCase.markup, "2025-07-01T10:00:00")
        TestNotices.addNotice("43", "No time", "A notice whose time is unreadable.", "garbage")
        const page = createTemporaryObject(noticesPage, stage)
        settle(page)
        verify(find(page, "notice-card-42"))
        verify(find(page, "notice-unread-42"))
        compare(find(page, "notice-content-42").text, testCase.markup)
        compare(find(page, "notice-content-42").textFormat, Text.PlainText)
        verify(find(page, "notice-time-42").text.indexOf(" · 10:00") > 0 || find(page, "notice-time-42").text.indexOf(" · ") > 0)
        // An unreadable time shows none.
        verify(!find(page, "notice-time-43"))

        // By keyboard: the card marks its notice read.
        press(find(page, "notice-card-42"))
        settle(page)
        compare(TestNotices.count("POST /notices/42/read"), 1)
        verify(!find(page, "notice-unread-42"))
        // A read card sends nothing.
        press(find(page, "notice-card-42"))
        settle(page)
        compare(TestNotices.count("POST /notices/42/read"), 1)

        // Mark all follows the count.
        verify(find(page, "notice-mark-all-read"))
        press(find(page, "notice-mark-all-read"))
        settle(page)
        compare(TestNotices.count("POST /notices/read-all"), 1)
        verify(!find(page, "notice-mark-all-read"))
        verify(!find(page, "notice-unread-43"))
        // Not an administrator: no compose button.
        verify(!find(page, "notice-compose-button"))
        press(find(page, "notice-back-button"))
        compare(TestNotices.lastNavigation, "pop")
    }

    function test_loadFailures() {
        verify(TestNotices.signIn())
        TestNotices.failRoute("GET /notices", -1)
        const page = createTemporaryObject(noticesPage, stage)
        settle(page)
        // The first load fails silently; the list the provider held stays.
        compare(TestNotices.count("GET /notices"), 1)
        compare(TestNotices.lastMessage, "")
        verify(find(page, "notice-card-n-1"))
        page.screen.refresh()
        settle(page)
        compare(TestNotices.lastMessage, "Unable to refresh notices.")
        verify(find(page, "notice-card-n-1"))
        TestNotices.clearFaults()
    }

    function test_emptyAndNoProvider() {
        TestNotices.startWithoutApi()
        const bare = createTemporaryObject(noticesPage, stage)
        ShotSupport.settle(bare)
        verify(find(bare, "notice-service-unavailable"))
        verify(!find(bare, "notice-list"))
        bare.destroy()

        // No notices at all: the empty state, no mark-all button.
        verify(TestNotices.start())
        TestNotices.emptyServer()
        verify(TestNotices.signIn())
        const page = createTemporaryObject(noticesPage, stage)
        settle(page)
        verify(find(page, "notice-empty-state"))
        verify(!find(page, "notice-loading"))
        verify(!find(page, "notice-mark-all-read"))
    }

    // ---- composing -----------------------------------------------------------

    function test_rules_data() {
        const title = function(n) { return "  " + "t".repeat(n) + "  " }
        return [
            { tag: "title 4", field: "title", text: title(4), ok: false },
            { tag: "title 5", field: "title", text: title(5), ok: true },
            { tag: "title 100", field: "title", text: title(100), ok: true },
            { tag: "title 101", field: "title", text: title(101), ok: false },
            { tag: "title of spaces", field: "title", text: "      ", ok: false },
            { tag: "content 9", field: "content", text: " " + "c".repeat(9) + "\n", ok: false },
            { tag: "content 10", field: "content", text: " " + "c".repeat(10) + "\n", ok: true },
        ]
    }
    function test_rules(data) {
        const screen = createTemporaryObject(bareScreen, stage)
        const error = data.field === "title" ? screen.titleError(data.text) : screen.contentError(data.text)
        compare(error, data.ok ? "" : AppLocalizations.noticeLengthRule)
    }

    function openCompose(page) {
        const compose = find(page, "notice-compose-button")
        verify(compose)
        press(compose)
        tryVerify(function() { return page.composeDialog.opened })
        return page.composeDialog
    }

    function test_adminPublishes() {
        TestNotices.makeAdmin()
        verify(TestNotices.signIn())
        const page = createTemporaryObject(noticesPage, stage)
        settle(page)
        const dialog = openCompose(page)
        const title = findAnywhere("notice-compose-title")
        const content = findAnywhere("notice-compose-content")
        // Both fields wrong: each shows the rule under itself.
        title.text = "  abcd  "
        content.text = "short"
        press(findAnywhere("notice-compose-submit"))
        verify(dialog.opened)
        compare(findAnywhere("notice-compose-title-error").text, AppLocalizations.noticeLengthRule)
        compare(findAnywhere("notice-compose-content-error").text, AppLocalizations.noticeLengthRule)
        verify(TestNotices.shoot(dialog.contentItem, "notice-compose-errors"))
        // The title field takes no 101st character.
        title.text = "T".repeat(100)
        title.forceActiveFocus()
        title.cursorPosition = 100
        keyClick(Qt.Key_X)
        compare(title.length, 100)

        title.text = "  Planned maintenance  "
        content.text = "\n Nodes restart tonight at two. \n"
        press(findAnywhere("notice-compose-submit"))
        tryVerify(function() { return !dialog.opened })
        settle(page)
        compare(TestNotices.count("POST /admin/notices"), 1)
        const body = JSON.parse(TestNotices.lastBody("POST /admin/notices"))
        compare(body.title, "Planned maintenance")
        compare(body.content, "Nodes restart tonight at two.")
        tryCompare(TestNotices, "lastMessage", "Notice sent to all users.", 10000)
        tryVerify(function() { return find(page, "notice-card-n-3") !== null })

        // Cancel publishes nothing.
        const again = openCompose(page)
        findAnywhere("notice-compose-title").text = "Another title"
        press(findAnywhere("notice-compose-cancel"))
        tryVerify(function() { return !again.opened })
        settle(page)
        compare(TestNotices.count("POST /admin/notices"), 1)
    }

    function test_claimedAdminIsRefused() {
        verify(TestNotices.signIn())
        const page = createTemporaryObject(noticesPage, stage)
        settle(page)
        verify(!find(page, "notice-compose-button"))
        TestNotices.claimAdmin()
        ShotSupport.settle(page)
        const dialog = openCompose(page)
        findAnywhere("notice-compose-title").text = "Planned maintenance"
        findAnywhere("notice-compose-content").text = "Nodes restart tonight at two."
        press(findAnywhere("notice-compose-submit"))
        tryVerify(function() { return !dialog.opened })
        settle(page)
        compare(TestNotices.count("POST /admin/notices"), 1)
        compare(TestNotices.lastMessage, "Unable to send notice.")
        compare(TestNotices.noticesOnServer(), 2)
    }

    // ---- screenshots ---------------------------------------------------------

    function test_screenshots() {
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: [390, 960, 1440], tag: "light" },
            { lang: "en", dark: true, widths: [390, 960, 1440], tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        TestNotices.makeAdmin()
        verify(TestNotices.signIn())
        TestNotices.addNotice("n-3", "Black Friday: 40% off every plan", "Every plan is 40% off until Monday. " + testCase.markup, "2025-07-01T10:00:00")
        verify(TestNotices.loadNotices())
        TestNotices.markRead("n-1") // read and unread cards side by side
        for (let v = 0; v < variants.length; ++v) {
            AppLocalizations.useLanguage(variants[v].lang)
            AppTheme.dark = variants[v].dark
            for (let w = 0; w < variants[v].widths.length; ++w) {
                const width = variants[v].widths[w]
                const suffix = "-" + width + "-" + variants[v].tag
                window.width = width
                stage.width = width
                const page = createTemporaryObject(noticesPage, stage, { width: width, height: stage.height })
                page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                page.LayoutMirroring.childrenInherit = true
                settle(page)
                verify(TestNotices.shoot(page, "notices" + suffix))
                // The compose dialog with its errors.
                const dialog = openCompose(page)
                findAnywhere("notice-compose-title").text = "abc"
                press(findAnywhere("notice-compose-submit"))
                ShotSupport.settle(page)
                verify(TestNotices.shoot(page, "notice-compose" + suffix))
                dialog.close()
                tryVerify(function() { return !dialog.opened })
                page.destroy()

                // The popup over an empty page.
                const popup = createTemporaryObject(popupDialog, stage)
                TestNotices.forgetSeen()
                TestNotices.checkPopup()
                tryVerify(function() { return popup.visible })
                ShotSupport.settle(stage)
                verify(TestNotices.shoot(stage, "notice-popup" + suffix))
                popup.close()
                tryVerify(function() { return !popup.visible })
                popup.destroy()
            }
        }
        // The empty state.
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
        verify(TestNotices.start())
        TestNotices.emptyServer()
        verify(TestNotices.signIn())
        for (const width of [390, 960, 1440]) {
            window.width = width
            stage.width = width
            const page = createTemporaryObject(noticesPage, stage, { width: width, height: stage.height })
            settle(page)
            verify(find(page, "notice-empty-state"))
            verify(TestNotices.shoot(page, "notices-empty-" + width))
            page.destroy()
        }
        window.width = before
        stage.width = before
    }
}
}
