import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// The payment sheet over a small host page, as the shop opens it: by
// keyboard (Tab reaches every tile and both buttons with a focus ring,
// Escape cancels the order and closes; the card typed and paid, a promo
// code applied and removed) and the rejected-method dialog. Its screenshots
// are in shots_paymentsheet.qml.
PaymentStage {
    id: stage

PaymentCase {
    name: "PaymentSheet"
    stage: stage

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
}
}
