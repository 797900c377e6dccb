import QtQuick
import QtQuick.Controls
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// The payment sheet over a small host page, as the shop opens it: by
// keyboard (Tab reaches every tile and both buttons with a focus ring,
// Escape cancels the order and closes; the card typed and paid, a promo
// code applied and removed), the rejected-method dialog, and every step at
// three widths, light and dark, and mirrored in Arabic.
Item {
    id: stage
    width: 960
    height: 860

    Component {
        id: hostPage
        Item {
            id: page
            objectName: "payment-host"
            width: stage.width
            height: stage.height
            property var result: "open"
            property var popup: null
            Rectangle { anchors.fill: parent; color: AppTheme.surface }
            function openSheet(screen) {
                popup = Sheets.showAppModalSheet(sheetContent, page, {
                    isDismissible: false,
                    enableDrag: false,
                    contentProperties: { amount: 1234, walletBalance: 500, quantity: 1, isSubscription: false,
                                         product: { id: "p" }, planName: "", screen: screen }
                })
                popup.finished.connect(function(r) { page.result = r; page.popup = null })
            }
        }
    }
    Component { id: sheetContent; PaymentSheet {} }
    KorrinMessengerHost {}

TestCase {
    id: testCase
    name: "PaymentSheet"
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
    // Buttons show their ring on keyboard focus; text fields whenever they
    // have the keyboard.
    function hasRing(item) { return item.visualFocus !== undefined ? item.visualFocus : item.activeFocus }
    function overlay() { return stage.Window.window.Overlay.overlay }
    function focused() { return stage.Window.window.activeFocusItem }
    // Sheets slide on the animation clock: their slides are brought to the end.
    function settle() { verify(ShotSupport.settle(stage)) }
    function open(step, methods) {
        verify(TestPayment.start(methods || ["balance", "card", "alipay", "wechat_pay", "klarna", "zip"]))
        const screen = TestPayment.screenAt(step)
        verify(screen, step)
        const page = createTemporaryObject(hostPage, stage)
        page.LayoutMirroring.enabled = AppLocalizations.rightToLeft
        page.LayoutMirroring.childrenInherit = true
        page.openSheet(screen)
        settle()
        return page
    }

    function initTestCase() { ResponsiveLayout.init(stage) }
    function init() {
        AppTheme.dark = false
        AppLocalizations.useLanguage("en")
    }

    function test_keyboardReachesEveryControlAndEscapeCancels() {
        const page = open("select")
        const sheet = find(overlay(), "payment-sheet")
        verify(sheet)
        // Nothing chosen yet: Continue does nothing, the first usable tile has focus.
        compare(find(sheet, "payment-primary").enabled, false)
        compare(focused().objectName, "payment-method-card")
        const seen = []
        for (let i = 0; i < 10; ++i) {
            keyClick(Qt.Key_Tab)
            const item = focused()
            if (seen.indexOf(item.objectName) < 0)
                seen.push(item.objectName)
            verify(hasRing(item), item.objectName)
        }
        for (const name of ["payment-method-card", "payment-method-alipay", "payment-method-wechat_pay",
                            "payment-method-klarna", "payment-method-zip", "promo-field", "promo-apply",
                            "payment-cancel"])
            verify(seen.indexOf(name) >= 0, name + " in " + seen)
        // The wallet (5.00) does not cover 12.34: its tile takes no focus.
        verify(seen.indexOf("payment-method-balance") < 0)
        while (focused().objectName !== "payment-method-alipay")
            keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Space)
        compare(find(sheet, "payment-primary").enabled, true)
        keyClick(Qt.Key_Escape)
        tryCompare(page, "result", undefined, 10000)
        compare(TestPayment.count("DELETE /order/ord-1"), 1)
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // The card by keyboard alone: the focus walks number, expiry, CVC as each
    // fills; Return in the CVC field pays; the sheet closes with its result
    // and takes the card data with it.
    function test_cardByKeyboard() {
        const page = open("card", ["card"])
        const sheet = find(overlay(), "payment-sheet")
        const form = sheet.flow.cardForm
        compare(focused().objectName, "card-number")
        verify(find(sheet, "card-brands-accepted"))
        typeText("4242424242424242")
        compare(find(sheet, "card-number").text, "4242 4242 4242 4242")
        verify(find(sheet, "card-brand-mark"))
        compare(form.brand, "visa")
        compare(focused().objectName, "card-expiry")
        typeText("1234")
        compare(find(sheet, "card-expiry").text, "12/34")
        verify(find(sheet, "card-expiry-valid"))
        compare(focused().objectName, "card-cvc")
        compare(find(sheet, "payment-primary").enabled, false)
        typeText("1234") // three digits for Visa
        compare(form.cvc, "123")
        compare(find(sheet, "payment-primary").enabled, true)
        // Tab reaches Cancel and Pay Now with their rings, Shift+Tab comes back.
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "payment-cancel")
        verify(focused().visualFocus)
        keyClick(Qt.Key_Tab)
        compare(focused().objectName, "payment-primary")
        verify(focused().visualFocus)
        keyClick(Qt.Key_Backtab)
        keyClick(Qt.Key_Backtab)
        compare(focused().objectName, "card-cvc")
        keyClick(Qt.Key_Return)
        verify(TestPayment.waitForRequests("POST /payment", 1))
        verify(TestPayment.driveTo(sheet.flow, PaymentScreen.Success))
        tryVerify(function() { TestPayment.advance(100); return page.result !== "open" }, 10000)
        compare(page.result.payment_method, "card")
        compare(form.number, "")
        compare(form.cvc, "")
    }

    // A promo code by keyboard: typed with a dash and in lower case, applied
    // with Return; Remove takes the focus and brings the field back; Escape
    // closes the sheet.
    function test_promoByKeyboard() {
        const page = open("select")
        TestPayment.setPromo("HALF2025", 50)
        const sheet = find(overlay(), "payment-sheet")
        while (focused().objectName !== "promo-field")
            keyClick(Qt.Key_Tab)
        typeText("half-2025x")
        compare(find(sheet, "promo-field").text, "HALF2025")
        keyClick(Qt.Key_Return)
        tryVerify(function() { return find(sheet, "promo-applied") !== null }, 10000)
        compare(TestPayment.count("POST /promo"), 1)
        compare(find(sheet, "promo-applied").text, AppLocalizations.promoApplied("HALF2025", 50))
        compare(find(sheet, "promo-credited").text, AppLocalizations.percentCreditedBack(50))
        compare(focused().objectName, "promo-remove")
        verify(focused().visualFocus)
        keyClick(Qt.Key_Return)
        verify(find(sheet, "promo-field"))
        compare(find(sheet, "promo-field").text, "")
        compare(focused().objectName, "promo-field")
        keyClick(Qt.Key_Escape)
        tryCompare(page, "result", undefined, 10000)
    }

    function test_rejectedMethodClosesAndExplains() {
        const page = open("rejected")
        keyClick(Qt.Key_Return) // Continue with the refused method
        tryCompare(page, "result", undefined, 10000)
        settle()
        const dialog = find(overlay(), "app-sheet-frame")
        verify(dialog)
        compare(find(dialog, "sheet-title").text, AppLocalizations.comingSoonTitle)
        compare(TestPayment.count("DELETE /order/ord-1"), 1)
        keyClick(Qt.Key_Escape)
        tryVerify(function() { return find(overlay(), "app-sheet-frame") === null }, 3000)
    }

    function test_screenshots() {
        const steps = ["select", "processing", "card", "card-visa", "card-amex", "promo-applied", "promo-full",
                       "promo-refused", "promo-format", "qr", "qr-wechat", "redirecting", "polling", "success", "error"]
        const window = stage.Window.window
        const before = window.width
        const variants = [
            { lang: "en", dark: false, widths: [390, 960, 1440], tag: "light" },
            { lang: "en", dark: true, widths: [390, 960, 1440], tag: "dark" },
            { lang: "ar", dark: false, widths: [390], tag: "ar" },
        ]
        for (const v of variants) {
            AppLocalizations.useLanguage(v.lang)
            AppTheme.dark = v.dark
            for (const width of v.widths) {
                window.width = width
                stage.width = width
                for (const step of steps) {
                    const page = open(step)
                    if (step.startsWith("promo-")) {
                        find(overlay(), "payment-sheet").revealPromo()
                    }
                    verify(TestPayment.shoot(page, "payment-" + step + "-" + width + "-" + v.tag))
                    const sheet = find(overlay(), "payment-sheet")
                    if (page.popup)
                        page.popup.pop(undefined)
                    settle()
                    page.destroy()
                }
                // The rejected-method dialog.
                const page = open("rejected")
                const primary = find(overlay(), "payment-primary")
                primary.clicked()
                tryCompare(page, "result", undefined, 10000)
                settle()
                verify(TestPayment.shoot(page, "payment-dialog-" + width + "-" + v.tag))
                keyClick(Qt.Key_Escape)
                settle()
                page.destroy()
            }
        }
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
        window.width = before
        stage.width = before
    }
}
}
