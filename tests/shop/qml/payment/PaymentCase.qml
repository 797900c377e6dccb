import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtTest
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop
import Lumvaren.Test
import Lumvaren.TestSupport

// What the payment sheet's test cases share: finding items, the focus, and
// a sheet opened at one step of the flow over the stage's host page.
TestCase {
    required property Item stage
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
    function overlay() { return stage.Window.window.T.Overlay.overlay }
    function focused() { return stage.Window.window.activeFocusItem }
    // Sheets slide on the animation clock: their slides are brought to the end.
    function settle() { verify(ShotSupport.settle(stage)) }
    function open(step, methods) {
        verify(TestPayment.start(methods || ["balance", "card", "alipay", "wechat_pay", "klarna", "zip"]))
        const screen = TestPayment.screenAt(step)
        verify(screen, step)
        const page = createTemporaryObject(stage.hostPage, stage)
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
}
