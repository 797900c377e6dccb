import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Support
import Lumvaren.Test
import Lumvaren.TestSupport

// The support page in Qt Quick against the local backend, by keyboard: the
// empty list and its way to the form, a ticket filed, a conversation answered
// with Enter (Shift+Enter breaks the line) and kept current by the poll, the
// failure states; then every state at three widths, light and dark, and
// mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: supportPage; SupportPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "SupportPages"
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
    function findIn(view, name) {
        // ListView delegates live under its contentItem.
        return find(view, name)
    }
    function settle(page) {
        TestSupport.advance(600)
        ShotSupport.settle(page)
    }
    function press(item) {
        verify(item, "no item to press")
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    function typeInto(field, text) {
        field.forceActiveFocus()
        field.text = ""
        field.insert(0, text)
    }
    function open() {
        const page = createTemporaryObject(supportPage, stage)
        tryVerify(function() { return !page.screen.isLoading }, 10000)
        settle(page)
        return page
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        verify(TestSupport.start())
        KorrinMessenger.hide()
    }

    function test_emptyListLeadsToTheForm() {
        const page = open()
        verify(find(page, "support-empty"))
        compare(find(page, "support-title").text, AppLocalizations.supportLabel)
        press(find(page, "support-empty-new-ticket"))
        compare(page.screen.currentTab, 1)
        verify(find(page, "ticket-subject-field"))
        // Back in the list mode leaves the page.
        press(find(page, "support-back"))
        compare(TestSupport.lastNavigation, "pop")
    }

    function test_newTicketByKeyboard() {
        const page = open()
        press(find(page, "support-tab-new"))
        const subject = find(page, "ticket-subject-field")
        const message = find(page, "ticket-message-field")
        compare(find(page, "ticket-subject-counter").text, "0/100")
        compare(find(page, "ticket-message-counter").text, "0/1000")
        typeInto(subject, "x".repeat(120))
        compare(subject.length, 100)
        typeInto(message, "y".repeat(1200))
        compare(message.length, 1000)
        compare(String(find(page, "ticket-message-counter").color), "#f44336")
        // Return in the subject moves to the message; Return there breaks the line.
        typeInto(subject, "Tokyo is slow")
        keyClick(Qt.Key_Return)
        verify(message.activeFocus)
        typeInto(message, "Since Monday")
        message.cursorPosition = message.length
        keyClick(Qt.Key_Return)
        compare(message.text, "Since Monday\n")
        compare(TestSupport.count("POST /ticket"), 0)
        keyClick(Qt.Key_Tab)
        verify(find(page, "ticket-submit").activeFocus)
        keyClick(Qt.Key_Space)
        tryCompare(page.screen, "isSubmitting", false, 10000)
        compare(TestSupport.count("POST /ticket"), 1)
        compare(KorrinMessenger.message, AppLocalizations.supportRequestSubmitted)
        compare(page.screen.currentTab, 0)
        compare(subject.text, "")
        compare(message.text, "")
        settle(page)
        verify(find(page, "ticket-card-1"))
    }

    function test_conversationByKeyboard() {
        TestSupport.seedTickets()
        const page = open()
        const card = find(page, "ticket-card-42")
        verify(card)
        verify(find(card, "ticket-unread-dot"))
        compare(find(card, "ticket-status-text").text, AppLocalizations.statusResponded)
        verify(!find(find(page, "ticket-card-7"), "ticket-unread-dot"))
        compare(find(find(page, "ticket-card-7"), "ticket-preview").text, "I was charged twice on 28 February.")
        verify(TestSupport.profileDot())

        press(card)
        verify(page.screen.inConversation)
        compare(find(page, "support-title").text, "#42")
        verify(!find(page, "support-tabs"))
        verify(!TestSupport.profileDot())
        const reply = find(page, "ticket-reply-field")
        verify(!find(page, "ticket-reply-counter")) // hidden while the field is empty
        typeInto(reply, "Line one")
        reply.cursorPosition = reply.length
        keyClick(Qt.Key_Return, Qt.ShiftModifier)
        keyClick(Qt.Key_T)
        compare(reply.text, "Line one\nt")
        compare(TestSupport.count("PUT /ticket/42"), 0)
        compare(find(page, "ticket-reply-counter").text, "10/500")
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Return) // while sending: nothing more goes out
        tryCompare(page.screen, "isSending", false, 10000)
        compare(TestSupport.count("PUT /ticket/42"), 1)
        compare(reply.text, "")
        compare(page.screen.messageCount, 4)

        // The agent answers; the next poll shows it.
        verify(TestSupport.answer(42, "Fixed now"))
        const polls = TestSupport.count("GET /ticket")
        TestSupport.advance(10000)
        tryCompare(page.screen, "messageCount", 5, 10000)
        verify(TestSupport.count("GET /ticket") > polls)

        press(find(page, "support-refresh"))
        tryCompare(page.screen, "isRefreshing", false, 10000)

        // Escape closes the ticket: the dot is gone, and the poll has ended.
        find(page, "ticket-reply-field").forceActiveFocus()
        keyClick(Qt.Key_Escape)
        verify(!page.screen.inConversation)
        settle(page)
        verify(!find(find(page, "ticket-card-42"), "ticket-unread-dot"))
        const after = TestSupport.count("GET /ticket")
        TestSupport.advance(60000)
        compare(TestSupport.count("GET /ticket"), after)
    }

    function test_everyControlByTab() {
        TestSupport.seedTickets()
        const page = open()
        find(page, "support-back").forceActiveFocus()
        const seen = {}
        for (let i = 0; i < 12; ++i) {
            const item = page.Window.activeFocusItem
            if (item && item.objectName)
                seen[item.objectName] = true
            keyClick(Qt.Key_Tab)
        }
        for (const key of ["support-back", "support-refresh", "support-tab-tickets", "support-tab-new", "ticket-card-42", "ticket-card-7"])
            verify(seen[key], key + " is not reached by Tab")

        press(find(page, "ticket-card-42"))
        find(page, "support-back").forceActiveFocus()
        const inside = {}
        for (let i = 0; i < 8; ++i) {
            const item = page.Window.activeFocusItem
            if (item && item.objectName)
                inside[item.objectName] = true
            keyClick(Qt.Key_Tab)
        }
        for (const key of ["support-back", "support-refresh", "ticket-reply-field", "ticket-send"])
            verify(inside[key], key + " is not reached by Tab")
    }

    function test_failureStates() {
        TestSupport.seedTickets()
        const page = open()
        TestSupport.fail("GET /ticket", 500)
        press(find(page, "support-refresh"))
        tryCompare(page.screen, "isLoading", false, 10000)
        compare(KorrinMessenger.message, "Database down")
        compare(page.screen.ticketCount, 2)
        verify(TestSupport.profileDot())

        TestSupport.hang("GET /ticket")
        KorrinMessenger.hide()
        press(find(page, "support-refresh"))
        verify(find(page, "support-loading"))
        for (let i = 0; i < 31 && page.screen.isLoading; ++i)
            TestSupport.advance(1000)
        tryCompare(page.screen, "isLoading", false, 10000)
        compare(KorrinMessenger.message, "Request timed out. Please try again.")
        compare(page.screen.ticketCount, 2)
        TestSupport.clearFaults()
    }

    function test_screenshots() {
        const variants = [
            { lang: "en", dark: false, widths: [390, 960, 1440], tag: "light" },
            { lang: "en", dark: true, widths: [390, 960, 1440], tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" }
        ]
        const shots = ["support-empty", "support-list", "support-new-ticket", "support-conversation"]
        for (let v = 0; v < variants.length; ++v) {
            for (let w = 0; w < variants[v].widths.length; ++w) {
                const width = variants[v].widths[w]
                for (let s = 0; s < shots.length; ++s) {
                    verify(TestSupport.start())
                    if (shots[s] !== "support-empty")
                        TestSupport.seedTickets()
                    AppTheme.dark = variants[v].dark
                    AppLocalizations.useLanguage(variants[v].lang)
                    stage.width = width
                    stage.height = width < 600 ? 844 : 900
                    stage.Window.window.width = stage.width
                    stage.Window.window.height = stage.height
                    const page = open()
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    if (shots[s] === "support-new-ticket") {
                        page.screen.currentTab = 1
                        typeInto(find(page, "ticket-subject-field"), "Tokyo is slow in the evening")
                    } else if (shots[s] === "support-conversation") {
                        press(find(page, "ticket-card-42"))
                        typeInto(find(page, "ticket-reply-field"), "Thanks, Osaka works for now.")
                    }
                    settle(page)
                    KorrinMessenger.hide()
                    tryCompare(page, "shownOpacity", 1, 5000)
                    ShotSupport.settle(page)
                    verify(TestSupport.shoot(page, shots[s] + "-" + width + "-" + variants[v].tag))
                    page.destroy()
                    wait(0)
                }
            }
        }
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        stage.width = 960
        stage.height = 860
    }
}
}
