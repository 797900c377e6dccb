import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Referral
import Lumvaren.Test

// The wallet page and the withdrawal sheet in Qt Quick against the local
// backend, driven by keyboard: the balance card, the filters, the details
// sheet, the withdraw button's checks, a withdrawal with each of its
// answers, and every state at three widths, light and dark, and mirrored in
// Arabic, for the eye.
Item {
    id: stage
    width: 960
    height: 860

    Component { id: walletPage; WalletPage { width: stage.width; height: stage.height } }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "WalletPage"
    when: windowShown

    readonly property string jpyRule: '{"supported_currencies":["AUD","JPY","CNY"],"withdrawal_fee_config":200,"rate_fee_config":{"CNY":0.95}}'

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
    function inWindow(page, name) { return find(page.Window.window.contentItem.parent || page.Window.window.contentItem, name) }
    function settle(page) {
        TestWallet.advance(1000)
        tryVerify(function() { return !page.screen.reloading && TestWallet.inFlight() === 0 }, 10000)
    }
    function press(item) {
        verify(item, "no item to press")
        item.forceActiveFocus()
        keyClick(Qt.Key_Space)
    }
    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }
    function fill(page, field, text) {
        const entry = inWindow(page, "withdrawal-field-" + field)
        verify(entry, field)
        entry.forceActiveFocus()
        type(text)
    }
    function openPage() {
        const page = createTemporaryObject(walletPage, stage)
        settle(page)
        return page
    }
    function openSheet(page) {
        press(find(page, "wallet-withdraw"))
        tryVerify(function() { return inWindow(page, "withdrawal-sheet") !== null }, 5000)
        tryVerify(function() { return page.withdrawalSheet && page.withdrawalSheet.opened }, 5000)
        return inWindow(page, "withdrawal-sheet")
    }
    function chooseCurrency(page, code) {
        const box = inWindow(page, "withdrawal-currency")
        box.forceActiveFocus()
        const list = page.screen.withdrawalForm.currencies
        let target = 0
        for (let i = 0; i < list.length; ++i)
            if (list[i].code === code)
                target = i
        while (box.currentIndex < target)
            keyClick(Qt.Key_Down)
        while (box.currentIndex > target)
            keyClick(Qt.Key_Up)
        compare(page.screen.withdrawalForm.selectedCode, code)
    }
    function fillJpy(page) {
        chooseCurrency(page, "JPY")
        fill(page, "name", " SECRET-1 Name ")
        fill(page, "account1", " 0005")
        fill(page, "account2", "123 ")
        fill(page, "account3", " 1234567 ")
        fill(page, "address", "SECRET-1 Street")
        fill(page, "city", "SECRET-1 City")
        fill(page, "postal", "SECRET-1")
    }
    function fillCny(page, name) {
        chooseCurrency(page, "CNY")
        fill(page, "name", name)
        fill(page, "account1", name + "@alipay.test")
    }

    function initTestCase() {
        ResponsiveLayout.init(stage)
    }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
        KorrinMessenger.hide()
    }

    function test_balanceCardAndBreakdown() {
        verify(TestWallet.start())
        TestWallet.credit(60000, 0)
        const page = openPage()
        compare(find(page, "wallet-currency").text, "AUD")
        verify(find(page, "wallet-id").text.indexOf("w-") === 0)
        compare(find(page, "wallet-balance").text, "A$600.00")
        verify(!find(page, "wallet-breakdown"))
        // One cent clearing: the breakdown, its info sheet by keyboard.
        TestWallet.credit(0, 1)
        press(find(page, "wallet-refresh"))
        settle(page)
        verify(find(page, "wallet-breakdown"))
        compare(find(page, "wallet-breakdown-clearing").text, "A$0.01")
        compare(find(page, "wallet-breakdown-available").text, "A$600.00")
        compare(find(page, "wallet-breakdown-total").text, "A$600.01")
        press(find(page, "wallet-breakdown"))
        tryVerify(function() { return page.lastSheet && page.lastSheet.opened }, 5000)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return !page.lastSheet }, 5000)
    }

    function test_filtersEmptyStateAndDetails() {
        verify(TestWallet.start())
        const page = openPage()
        verify(find(page, "wallet-empty"))
        TestWallet.credit(0, 500)
        press(find(page, "wallet-refresh"))
        settle(page)
        verify(!find(page, "wallet-empty"))
        compare(find(page, "wallet-transaction-amount").text, "+A$5.00")
        press(find(page, "wallet-filter-debit"))
        verify(find(page, "wallet-empty"))
        press(find(page, "wallet-filter-credit"))
        verify(find(page, "wallet-transaction-0"))
        // The details show the transaction's own status.
        press(find(page, "wallet-transaction-0"))
        tryVerify(function() { return inWindow(page, "wallet-details") !== null }, 5000)
        const status = inWindow(page, "wallet-details-status")
        compare(status.valueText, "clearing")
        compare(inWindow(page, "wallet-details-amount").valueText, "A$5.00")
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return inWindow(page, "wallet-details") === null }, 5000)
    }

    function test_spinnerWhileLoading() {
        verify(TestWallet.start())
        const page = openPage()
        TestWallet.hangWalletReads()
        press(find(page, "wallet-refresh"))
        tryVerify(function() { return find(page, "wallet-loading") !== null }, 5000)
        verify(!find(page, "wallet-empty"))
        tryVerify(function() { return TestWallet.count("GET /wallet") >= 2 }, 5000)
        TestWallet.advance(31000)
        tryVerify(function() { return find(page, "wallet-loading") === null }, 10000)
        // The client's own retry of the read ends before the next test.
        TestWallet.clearFaults()
        for (let i = 0; i < 3; ++i) {
            TestWallet.advance(5000)
            tryVerify(function() { return TestWallet.inFlight() === 0 }, 10000)
        }
    }

    function test_withdrawNeedsTheMinimum() {
        verify(TestWallet.start())
        TestWallet.credit(49999, 0)
        const page = openPage()
        press(find(page, "wallet-withdraw"))
        tryCompare(KorrinMessenger, "message", AppLocalizations.minimumWithdrawalBalance + ": A$500.00", 5000)
        verify(inWindow(page, "withdrawal-sheet") === null)
        TestWallet.credit(1, 0)
        press(find(page, "wallet-refresh"))
        settle(page)
        openSheet(page)
        compare(page.screen.withdrawalForm.selectedCode, "AUD")
        compare(inWindow(page, "withdrawal-currency").displayText, "AUD - Australian Dollar")
        compare(inWindow(page, "withdrawal-available").text, AppLocalizations.availableLabel + ": A$500.00")
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return inWindow(page, "withdrawal-sheet") === null }, 5000)
        verify(page.screen.withdrawalForm === null)
    }

    function test_previewAndUnsupported() {
        verify(TestWallet.start(true, '{"supported_currencies":["HKD","CNY"],"withdrawal_fee_config":200,"rate_fee_config":{"CNY":0.95},"min_withdraw_config":900}'))
        TestWallet.credit(900, 0)
        const page = openPage()
        openSheet(page)
        compare(page.screen.withdrawalForm.selectedCode, "HKD")
        compare(inWindow(page, "withdrawal-conversion").text, "0%")
        compare(inWindow(page, "withdrawal-net").text, "≈ 7.00 AUD")
        chooseCurrency(page, "CNY")
        compare(inWindow(page, "withdrawal-fee").text, "- A$2.00")
        compare(inWindow(page, "withdrawal-conversion").text, "5%")
        compare(inWindow(page, "withdrawal-net").text, "≈ 6.65 AUD")
        chooseCurrency(page, "AUD")
        verify(inWindow(page, "withdrawal-unsupported"))
        verify(!inWindow(page, "withdrawal-submit"))
        verify(!inWindow(page, "withdrawal-field-name"))
    }

    function test_withdrawalByKeyboard() {
        verify(TestWallet.start(true, jpyRule))
        TestWallet.credit(60000, 0)
        const page = openPage()
        openSheet(page)
        // Submitting empty shows the checks and keeps the sheet.
        press(inWindow(page, "withdrawal-submit"))
        compare(inWindow(page, "withdrawal-error-name").text, AppLocalizations.enterAccountHolderName)
        compare(TestWallet.count("PUT /wallet"), 0)
        fillJpy(page)
        verify(inWindow(page, "withdrawal-notice"))
        press(inWindow(page, "withdrawal-submit"))
        tryVerify(function() { return inWindow(page, "withdrawal-sheet") === null }, 10000)
        tryCompare(KorrinMessenger, "message", AppLocalizations.withdrawalRequestSubmitted, 5000)
        compare(TestWallet.lastWithdrawalBody(),
                '{"name":"SECRET-1 Name","account":"0005 123 1234567","address":"SECRET-1 Street","city":"SECRET-1 City","post":"SECRET-1","target_currency":"JPY"}')
        tryCompare(find(page, "wallet-balance"), "text", "A$0.00", 10000)
        compare(TestWallet.peerBalance(), 0)
        verify(!TestWallet.logsContain("SECRET-"))
    }

    function test_refusalKeepsTheForm() {
        verify(TestWallet.start())
        TestWallet.credit(60000, 0)
        TestWallet.refuseWithdrawals("<b>X</b>")
        const page = openPage()
        openSheet(page)
        fillCny(page, "SECRET-2")
        press(inWindow(page, "withdrawal-submit"))
        tryCompare(KorrinMessenger, "message", "<b>X</b>", 10000)
        verify(inWindow(page, "withdrawal-sheet"))
        compare(inWindow(page, "withdrawal-field-account1").text, "SECRET-2@alipay.test")
        tryVerify(function() { return inWindow(page, "withdrawal-submit").enabled }, 5000)
        verify(!TestWallet.logsContain("SECRET-"))
    }

    function test_noAnswerTimesOut() {
        verify(TestWallet.start())
        TestWallet.credit(60000, 0)
        TestWallet.hangWithdrawals()
        const page = openPage()
        openSheet(page)
        fillCny(page, "SECRET-3")
        press(inWindow(page, "withdrawal-submit"))
        tryVerify(function() { return TestWallet.count("PUT /wallet") === 1 }, 10000)
        verify(!inWindow(page, "withdrawal-submit").enabled)
        TestWallet.advance(30000)
        tryCompare(KorrinMessenger, "message", "Request timed out. Please try again.", 10000)
        verify(inWindow(page, "withdrawal-sheet"))
        tryVerify(function() { return inWindow(page, "withdrawal-submit").enabled }, 5000)
        verify(!TestWallet.logsContain("SECRET-"))
        TestWallet.clearFaults()
    }

    function test_acceptedAfterTheSheetClosed() {
        verify(TestWallet.start())
        TestWallet.credit(60000, 0)
        const page = openPage()
        openSheet(page)
        fillCny(page, "Li")
        const reads = TestWallet.count("GET /wallet")
        press(inWindow(page, "withdrawal-submit"))
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return inWindow(page, "withdrawal-sheet") === null }, 5000)
        tryCompare(KorrinMessenger, "message", AppLocalizations.withdrawalRequestSubmitted, 10000)
        tryVerify(function() { return TestWallet.count("GET /wallet") > reads }, 10000)
        tryCompare(find(page, "wallet-balance"), "text", "A$0.00", 10000)
    }

    function test_screenshots() {
        const shots = [
            { name: "wallet", credit: [60000, 0] },
            { name: "wallet-breakdown", credit: [60000, 2500] },
            { name: "wallet-details", credit: [60000, 2500], prepare: function(p) { press(find(p, "wallet-transaction-0")) } },
            { name: "withdrawal-aud", credit: [60000, 0], prepare: function(p) { openSheet(p) } },
            { name: "withdrawal-jpy", credit: [60000, 0], prepare: function(p) { openSheet(p); chooseCurrency(p, "JPY") } },
            { name: "withdrawal-cny", credit: [60000, 0], prepare: function(p) { openSheet(p); chooseCurrency(p, "CNY") } },
            { name: "withdrawal-unsupported", credit: [60000, 0], prepare: function(p) { openSheet(p); chooseCurrency(p, "EUR") } },
            { name: "withdrawal-errors", credit: [60000, 0], prepare: function(p) {
                openSheet(p)
                fill(p, "name", "n".repeat(101))
                press(inWindow(p, "withdrawal-submit"))
                inWindow(p, "withdrawal-scroll").contentY = 0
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
        for (let s = 0; s < shots.length; ++s) {
            verify(TestWallet.start(true, jpyRule))
            TestWallet.credit(shots[s].credit[0], shots[s].credit[1])
            for (let v = 0; v < variants.length; ++v) {
                AppLocalizations.useLanguage(variants[v].lang)
                AppTheme.dark = variants[v].dark
                for (let w = 0; w < variants[v].widths.length; ++w) {
                    const width = variants[v].widths[w]
                    window.width = width
                    stage.width = width
                    const page = createTemporaryObject(walletPage, stage, { width: width, height: stage.height })
                    page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
                    page.LayoutMirroring.childrenInherit = true
                    settle(page)
                    if (shots[s].prepare)
                        shots[s].prepare(page)
                    // Sheets shot once their entrance ended.
                    tryVerify(function() {
                        return (!page.withdrawalSheet || page.withdrawalSheet.opened)
                            && (!page.lastSheet || page.lastSheet.opened)
                    }, 5000)
                    verify(TestWallet.shoot(page, shots[s].name + "-" + width + "-" + variants[v].tag))
                    keyClick(Qt.Key_Escape)
                    keyClick(Qt.Key_Escape)
                    tryVerify(function() { return !page.lastSheet && !page.withdrawalSheet }, 5000)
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
