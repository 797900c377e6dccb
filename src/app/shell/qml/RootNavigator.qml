import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui
import Lumvaren.Shell

// The root navigator: shows the router's stack. Fade pages fade in and out
// over 300 ms, slide pages move in from the right over 300 ms (ease in-out)
// and back out on return; a covered page does not move.
StackView {
    id: view
    objectName: "root-navigator"

    // The transition of the page coming in, or going out on a pop.
    property string enterKind: "fade"
    property string exitKind: "fade"
    readonly property var bezier: [0.42, 0, 0.58, 1, 1, 1]

    // Pages are compiled when first shown (a few milliseconds for the
    // shell), so the first page's first frame does not wait for the others.
    readonly property var pageFiles: ({
        LandingPage: "LandingPage.qml",
        AppShell: "AppShell.qml",
        RouteErrorPage: "RouteErrorPage.qml",
        PlaceholderPage: "PlaceholderPage.qml",
        LoginPage: "qrc:/Lumvaren/Account/qml/LoginPage.qml",
        RegisterPage: "qrc:/Lumvaren/Account/qml/RegisterPage.qml",
        DevicesPage: "qrc:/Lumvaren/Account/qml/DevicesPage.qml",
        AccountPage: "qrc:/Lumvaren/Account/qml/AccountPage.qml",
        OrderHistoryPage: "qrc:/Lumvaren/Shop/qml/OrderHistoryPage.qml",
        WalletPage: "qrc:/Lumvaren/Referral/qml/WalletPage.qml",
        ReferralPage: "qrc:/Lumvaren/Referral/qml/ReferralPage.qml",
        NoticesPage: "qrc:/Lumvaren/Support/qml/NoticesPage.qml",
        SupportPage: "qrc:/Lumvaren/Support/qml/SupportPage.qml"
    })
    property var components: ({})
    function componentFor(entry) {
        const file = pageFiles[entry.page] || pageFiles.PlaceholderPage
        let component = components[file]
        if (!component || component.status !== Component.Ready) {
            component = Qt.createComponent(file)
            components[file] = component
        }
        // A page whose module is not in the program shows as a placeholder.
        if (component.status === Component.Error && file !== pageFiles.PlaceholderPage)
            return componentFor({ page: "PlaceholderPage" })
        return component
    }

    function sync(kind) {
        const stack = AppRouter.stack
        const top = stack[stack.length - 1]
        if (kind === "pop") {
            exitKind = view.currentItem && view.currentItem.entry ? view.currentItem.entry.transition : "none"
            view.pop()
            return
        }
        if (kind === "push") {
            enterKind = top.transition
            view.push(componentFor(top), { entry: top })
            return
        }
        // go: the shell stays when only its tab page changed
        if (view.depth === 1 && view.currentItem && view.currentItem.entry
                && view.currentItem.entry.key === stack[0].key)
            return
        enterKind = stack[0].transition
        view.replace(null, componentFor(stack[0]), { entry: stack[0] })
    }

    // Escape and Alt+Left go back from a pushed page (never from a tab's
    // root page). Keys that a focused control or an open popup takes never
    // get here.
    readonly property bool canGoBack: AppRouter.stack.length > 1
    focus: true
    Keys.onPressed: function(event) {
        const back = (event.key === Qt.Key_Escape && event.modifiers === Qt.NoModifier)
                  || (event.key === Qt.Key_Left && event.modifiers === Qt.AltModifier)
                  || event.key === Qt.Key_Back
        if (back && view.canGoBack) {
            event.accepted = true
            AppRouter.pop()
        }
    }

    Component.onCompleted: {
        const stack = AppRouter.stack
        enterKind = "none"
        view.push(componentFor(stack[0]), { entry: stack[0] }, StackView.Immediate)
    }

    Connections {
        target: AppRouter
        function onNavigated(kind) { view.sync(kind) }
    }

    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"
                from: view.enterKind === "fade" ? 0 : 1
                to: 1
                duration: view.enterKind === "fade" ? 300 : 0
            }
            NumberAnimation {
                property: "x"
                from: view.enterKind === "slide" ? view.width : 0
                to: 0
                duration: view.enterKind === "slide" ? 300 : 0
                easing.type: Easing.Bezier
                easing.bezierCurve: view.bezier
            }
        }
    }
    pushExit: Transition {}
    popEnter: Transition {}
    popExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: view.exitKind === "fade" ? 0 : 1
                duration: view.exitKind === "fade" ? 300 : 0
            }
            NumberAnimation {
                property: "x"
                from: 0
                to: view.exitKind === "slide" ? view.width : 0
                duration: view.exitKind === "slide" ? 300 : 0
                easing.type: Easing.Bezier
                easing.bezierCurve: view.bezier
            }
        }
    }
    replaceEnter: pushEnter
    replaceExit: Transition {}
}
