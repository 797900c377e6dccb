import QtQuick
import QtQuick.Window
import QtTest
import Lumvaren.Ui
import Lumvaren.Shell

TestCase {
    id: testCase
    name: "RootNavigator"
    when: windowShown

    QtObject {
        id: signedIn
        property var user: ({ id: 1 })
        property bool isAuthenticated: true
    }

    Component {
        id: navigatorWindow
        Window {
            property alias navigator: navigator
            width: 960
            height: 640
            visible: true
            RootNavigator { id: navigator; anchors.fill: parent }
        }
    }

    function cleanup() {
        AppRouter.setAccountState(null)
    }

    // Between the tabs the shell stays and the page changes at once; a page
    // pushed above it slides in from the right and back out on return.
    function test_transitions() {
        AppRouter.go("/dashboard")
        const w = createTemporaryObject(navigatorWindow, testCase)
        verify(waitForRendering(w.navigator))
        const shell = w.navigator.currentItem
        compare(shell.objectName, "app-shell")
        AppRouter.go("/shop")
        compare(w.navigator.currentItem, shell)
        tryVerify(() => findChild(shell, "page-shop") !== null, 1000, "the shop page in the shell")

        AppRouter.setAccountState(signedIn)
        AppRouter.push("/notices")
        const notices = w.navigator.currentItem
        compare(notices.objectName, "page-notices")
        verify(w.navigator.busy)
        verify(notices.x > 0, "starts off to the right")
        tryCompare(w.navigator, "busy", false, 1000)
        compare(notices.x, 0)
        compare(shell.x, 0) // the covered page does not move

        AppRouter.pop()
        verify(w.navigator.busy)
        tryCompare(w.navigator, "busy", false, 1000)
        compare(w.navigator.currentItem, shell)
        compare(AppRouter.location, "/shop")
    }

    function textsUnder(item, out) {
        if (item.text !== undefined && item.visible)
            out.push(String(item.text))
        for (let i = 0; i < item.children.length; ++i)
            textsUnder(item.children[i], out)
        return out
    }

    // A route's flags are the screen's to use: the placeholder never shows
    // them as they are.
    function test_placeholderKeepsItsFlags() {
        AppRouter.go("/profile?showLoginGuide=true")
        const w = createTemporaryObject(navigatorWindow, testCase)
        verify(waitForRendering(w.navigator))
        tryCompare(w.navigator, "busy", false, 1000)
        const page = findChild(w.navigator.currentItem, "page-profile")
        verify(page)
        const texts = textsUnder(page, [])
        verify(texts.length > 0)
        verify(!texts.some(t => t.indexOf("showLoginGuide") >= 0), texts.join(" | "))
    }

    // A guarded page without a signed-in user is never built.
    function test_guardedPageEndsOnLogin() {
        AppRouter.go("/dashboard")
        const w = createTemporaryObject(navigatorWindow, testCase)
        verify(waitForRendering(w.navigator))
        AppRouter.go("/wallet")
        tryCompare(w.navigator, "busy", false, 1000)
        compare(w.navigator.currentItem.objectName, "page-login")
        compare(AppRouter.location, "/login")
    }

    function test_aboutShowsTheDashboard() {
        AppRouter.go("/login")
        const w = createTemporaryObject(navigatorWindow, testCase)
        verify(waitForRendering(w.navigator))
        AppRouter.go("/about")
        tryCompare(w.navigator, "busy", false, 1000)
        compare(w.navigator.currentItem.objectName, "app-shell")
        compare(AppRouter.location, "/dashboard")
    }
}
