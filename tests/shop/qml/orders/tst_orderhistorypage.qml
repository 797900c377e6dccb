import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test

// The order history page in Qt Quick against the local backend, by keyboard:
// the summary and chips, the filter, an order's details, the cancellation
// and its refusal, the error state and its retry; then the page's states at
// three widths, light and dark, and mirrored in Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: ordersPage; OrderHistoryPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "OrderHistoryPage"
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
    function root(page) { return page.Window.window.contentItem }
    function open(fixture) {
        verify(TestOrders.start(fixture))
        return show()
    }
    // A page over the backend as it is.
    function show() {
        const page = createTemporaryObject(ordersPage, stage)
        TestOrders.settle(1000) // the page's entrance runs on the test's clock
        tryVerify(function() { return page.screen.listState !== "loading" && !page.screen.isLoading }, 5000)
        tryCompare(page, "listProgress", 1, 5000)
        return page
    }
    function press(item) {
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    // The card of `orderId` on screen, or null.
    function cardOf(page, orderId) {
        const list = find(page, "orders-list")
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const card = list.itemAtIndex(i)
            if (card && card.orderId === orderId)
                return card
        }
        return null
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        KorrinMessenger.hide()
    }

    function test_summaryAndFilter() {
        const page = open("mixed")
        TestOrders.addUnreadable()
        compare(find(page, "orders-count").text, "7")
        compare(find(page, "orders-total").text, "A$59.97")
        compare(find(page, "orders-list").count, 6)
        // "complete" reads completed in the neutral style.
        const complete = cardOf(page, "ORD-2025-000482")
        compare(complete.statusLabel, AppLocalizations.completed)
        compare(complete.statusStyle, "neutral")
        compare(complete.timeText, "• ")
        compare(cardOf(page, "ORD-2025-000484").statusLabel, AppLocalizations.cancelled)
        compare(cardOf(page, "ORD-2025-000486").productName, "")
        compare(cardOf(page, "ORD-2025-000486").totalText, "A$0.00")

        press(find(page, "orders-filter-completed"))
        compare(page.screen.filter, "completed")
        compare(find(page, "orders-list").count, 1)
        press(find(page, "orders-filter-pending"))
        compare(find(page, "orders-list").count, 2)
        press(find(page, "orders-filter-all"))
        compare(find(page, "orders-list").count, 6)
    }

    function test_cancelByKeyboard() {
        const page = open("mixed")
        const sheet = page.openDetails(2) // ORD-2025-000483, pending
        tryVerify(function() { return sheet.opened }, 3000)
        compare(find(root(page), "orders-details-status").valueText, AppLocalizations.pending)
        const cancel = find(root(page), "orders-cancel")
        for (let i = 0; i < 10 && !cancel.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(cancel.activeFocus)
        keyClick(Qt.Key_Space)
        // The sheet goes before the backend answers.
        verify(!sheet.opened)
        compare(TestOrders.paths("DELETE"), [])
        TestOrders.settle(100)
        tryCompare(KorrinMessenger, "message", AppLocalizations.orderCancelledSuccessfully, 5000)
        compare(TestOrders.paths("DELETE"), ["/v1/order/ORD-2025-000483"])
        tryCompare(cardOf(page, "ORD-2025-000483"), "statusLabel", AppLocalizations.cancelled, 5000)
    }

    function test_cancelRefusedShowsTheServersText() {
        const page = open("mixed")
        TestOrders.refuse("DELETE /order/ORD-2025-000483", 409, "This order is being paid")
        page.openDetails(2) // ORD-2025-000483, pending
        tryVerify(function() { return find(root(page), "orders-cancel") !== null }, 3000)
        press(find(root(page), "orders-cancel"))
        TestOrders.settle(100)
        tryCompare(KorrinMessenger, "message", "This order is being paid", 5000)
        compare(cardOf(page, "ORD-2025-000483").statusLabel, AppLocalizations.pending)
    }

    // A completed order's sheet only closes; Escape closes it too.
    function test_detailsOfACompletedOrder() {
        const page = open("mixed")
        const card = cardOf(page, "ORD-2025-000481")
        card.forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(function() { return find(root(page), "orders-close") !== null }, 3000)
        verify(find(root(page), "orders-cancel") === null)
        compare(find(root(page), "orders-details-product").valueText, "Monthly Package")
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return find(root(page), "orders-close") === null }, 3000)
        compare(TestOrders.paths("DELETE").length, 0)
    }

    function test_errorStateAndRetry() {
        const page = open("mixed")
        // Another page's failure leaves the list alone.
        TestOrders.leaveError("Failed to load wallet data")
        compare(page.screen.listState, "list")
        verify(find(page, "orders-list"))

        TestOrders.refuse("GET /order", 503, "Order store unavailable")
        press(find(page, "orders-refresh"))
        TestOrders.settle(100)
        tryVerify(function() { return find(page, "orders-error") !== null }, 5000)
        compare(find(page, "orders-error-text").text, "Order store unavailable")
        TestOrders.clearFaults()
        press(find(page, "orders-retry"))
        TestOrders.settle(100)
        tryVerify(function() { return find(page, "orders-list") !== null }, 5000)
        compare(find(page, "orders-list").count, 6)
    }

    function test_emptyStates() {
        const page = open("none")
        verify(find(page, "orders-empty"))
        compare(find(page, "orders-empty-text").text, AppLocalizations.noOrdersYetHint)
        press(find(page, "orders-filter-pending"))
        compare(find(page, "orders-empty-text").text, AppLocalizations.noStatusOrdersFound(AppLocalizations.pending))
        press(find(page, "orders-back"))
        compare(TestOrders.lastNavigation, "pop")
    }

    function test_tabReachesEveryControl() {
        const page = open("mixed")
        const back = find(page, "orders-back")
        back.forceActiveFocus()
        const seen = []
        for (let i = 0; i < 8; ++i) {
            seen.push(page.Window.activeFocusItem.objectName)
            keyClick(Qt.Key_Tab)
        }
        const wanted = ["orders-back", "orders-refresh", "orders-filter-all", "orders-filter-completed",
                        "orders-filter-pending", "orders-card-0", "orders-card-1"]
        for (let w = 0; w < wanted.length; ++w)
            verify(seen.indexOf(wanted[w]) >= 0, wanted[w] + " not reached: " + seen)
    }

    // A chip's ring stands outside the chip: the filter bar, which clips its
    // scrolling row, leaves it room on every side.
    function test_chipFocusRingsFitTheFilterBar() {
        const page = open("mixed")
        const names = ["orders-filter-all", "orders-filter-completed", "orders-filter-pending"]
        for (let n = 0; n < names.length; ++n) {
            const chip = find(page, names[n])
            chip.forceActiveFocus(Qt.TabFocusReason)
            const ring = find(chip, "focus-ring")
            verify(ring, names[n] + " shows no ring")
            let clipper = chip.parent
            while (clipper && !clipper.clip)
                clipper = clipper.parent
            verify(clipper, "nothing clips the chips")
            const topLeft = ring.mapToItem(clipper, 0, 0)
            const bottomRight = ring.mapToItem(clipper, ring.width, ring.height)
            verify(topLeft.x >= 0 && topLeft.y >= 0, names[n] + " ring cut at " + topLeft)
            verify(bottomRight.x <= clipper.width && bottomRight.y <= clipper.height,
                   names[n] + " ring cut at " + bottomRight + " in " + clipper.width + "x" + clipper.height)
        }
    }

    function test_screenshots() {
        const shots = [
            { name: "orders-list", fixture: "mixed" },
            { name: "orders-empty-filter", fixture: "none", empty: true },
            { name: "orders-error", fixture: "mixed", error: true },
            { name: "orders-sheet-pending", fixture: "mixed", sheet: 2 },
            { name: "orders-sheet-completed", fixture: "mixed", sheet: 0 },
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
            verify(TestOrders.start(shots[s].fixture))
            if (shots[s].error)
                TestOrders.refuse("GET /order", 503, "Order store unavailable")
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = show()
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    if (shots[s].empty)
                        page.screen.setFilter("pending")
                    if (shots[s].error)
                        compare(page.screen.listState, "error")
                    let sheet = null
                    if (shots[s].sheet !== undefined) {
                        sheet = page.openDetails(shots[s].sheet)
                        tryVerify(function() { return sheet.opened }, 3000)
                    }
                    verify(TestOrders.shoot(page, shots[s].name + "-" + width + "-" + variants[v].tag))
                    if (sheet) {
                        sheet.close()
                        tryVerify(function() { return find(root(page), "orders-details") === null }, 3000)
                    }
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
