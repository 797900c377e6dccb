import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// Every step of the payment sheet and its rejected-method dialog at three
// widths, light and dark, and mirrored in Arabic. Each row is a ctest entry
// of its own, so the three run side by side.
PaymentStage {
    id: stage

PaymentCase {
    name: "Shots"
    stage: stage

    function test_screenshots_data() {
        return [
            { tag: "light", lang: "en", dark: false, widths: [390, 960, 1440] },
            { tag: "dark", lang: "en", dark: true, widths: [390, 960, 1440] },
            { tag: "ar", lang: "ar", dark: false, widths: [390] },
        ]
    }

    function test_screenshots(v) {
        const steps = ["select", "processing", "card", "card-visa", "card-amex", "promo-applied", "promo-full",
                       "promo-refused", "promo-format", "qr", "qr-wechat", "redirecting", "polling", "success", "error"]
        const window = stage.Window.window
        const before = window.width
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
        AppLocalizations.useLanguage("en")
        AppTheme.dark = false
        window.width = before
        stage.width = before
    }
}
}
