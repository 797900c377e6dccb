import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.Test

Item {
    id: stage
    width: 390
    height: 844

    TestCase {
        id: testCase
        name: "PullToRefresh"
        when: windowShown

        property int calls: 0
        property var fail: null
        property var succeed: null

        Component {
            id: viewComponent
            PullToRefreshView {
                anchors.fill: parent
                refreshOperation: function() {
                    testCase.calls++
                    return { then: function(ok, failed) { testCase.succeed = ok; testCase.fail = failed } }
                }
                AppListView {
                    Repeater {
                        model: 40
                        Rectangle { width: parent.width; height: 60; color: index % 2 ? "#eeeeee" : "#ffffff" }
                    }
                }
            }
        }
        SignalSpy { id: failedSpy; signalName: "refreshFailed" }

        function init() {
            ResponsiveLayout.init(stage)
            calls = 0
            fail = null
            succeed = null
            failedSpy.clear()
        }

        // Waits until the item and everything in it is laid out: layouts and
        // positioners arrange their children when the window polishes them,
        // which takes a frame (never a fixed time).
        function laidOut(item) {
            waitForItemPolished(item)
            for (let i = 0; i < item.children.length; ++i)
                laidOut(item.children[i])
            return item
        }

        // Drags with the mouse from y 20 down by `distance` after the pull began.
        function drag(view, distance) {
            const x = view.width / 2
            mousePress(view, x, 20)
            mouseMove(view, x, 26, -1, Qt.LeftButton)
            mouseMove(view, x, 32, -1, Qt.LeftButton) // more than 10 down: the pull starts here
            const steps = 8
            for (let i = 1; i <= steps; ++i)
                mouseMove(view, x, 32 + distance * i / steps, -1, Qt.LeftButton)
            return x
        }

        function test_pullPastThresholdRefreshesAndFailureResets() {
            const view = createTemporaryObject(viewComponent, stage)
            failedSpy.target = view.controller
            const x = drag(view, 250)
            compare(view.controller.pullOffset, 125)
            compare(findChild(view, "pull-to-refresh-label").text, "Release to refresh")
            compare(findChild(view, "pull-to-refresh-content").y, 125)
            mouseRelease(view, x, 32 + 250)
            compare(calls, 1)
            verify(view.controller.refreshing)
            TestClock.advance(400)
            compare(view.controller.pullOffset, 100)
            compare(findChild(view, "pull-to-refresh-label").text, "Refreshing...")

            fail("offline")
            TestClock.advance(400)
            compare(view.controller.pullOffset, 0)
            verify(!view.controller.refreshing)
            compare(failedSpy.count, 1)
            compare(failedSpy.signalArguments[0][0], "offline")
        }

        function test_shortPullSettlesWithoutRefresh() {
            const view = createTemporaryObject(viewComponent, stage)
            const x = drag(view, 200)
            compare(findChild(view, "pull-to-refresh-label").text, "Pull to refresh")
            mouseRelease(view, x, 232)
            TestClock.advance(400)
            compare(view.controller.pullOffset, 0)
            compare(calls, 0)
        }

        function test_scrolledContentDoesNotPull() {
            const view = createTemporaryObject(viewComponent, stage)
            const list = findChild(view, "pull-to-refresh-content").children[0]
            laidOut(list) // the list has its content height
            list.contentY = 1500
            verify(!view.controller.atTop)
            const x = drag(view, 250)
            verify(list.contentY > 1000)
            mouseRelease(view, x, 282)
            compare(view.controller.pullOffset, 0)
            compare(calls, 0)
        }

        Component {
            id: promiseViewComponent
            PullToRefreshView {
                anchors.fill: parent
                refreshOperation: function() {
                    testCase.calls++
                    return new Promise(function(resolve, reject) {
                        testCase.succeed = resolve
                        testCase.fail = reject
                    })
                }
                AppListView { Rectangle { width: parent.width; height: 2000 } }
            }
        }

        // The screen goes away while its refresh runs; the refresh ends
        // later, from a promise that still holds the view's callbacks.
        function test_viewDestroyedWhileRefreshing_data() {
            return [ { tag: "resolved", ok: true }, { tag: "rejected", ok: false } ]
        }
        function test_viewDestroyedWhileRefreshing(data) {
            const view = promiseViewComponent.createObject(stage)
            const x = drag(view, 300)
            mouseRelease(view, x, 332)
            compare(calls, 1)
            verify(view.controller.refreshing)
            view.destroy()
            wait(0) // deleted
            if (data.ok)
                succeed()
            else
                fail("gone")
            wait(0) // the promise's reactions run
            gc()
            wait(0)
            // Still alive, and a new view refreshes as usual.
            const next = createTemporaryObject(promiseViewComponent, stage)
            mouseRelease(next, drag(next, 300), 332)
            compare(calls, 2)
            succeed()
            wait(0)
            TestClock.advance(400)
            verify(!next.controller.refreshing)
        }

        function test_successfulRefreshSlidesBack() {
            const view = createTemporaryObject(viewComponent, stage)
            const x = drag(view, 300)
            mouseRelease(view, x, 332)
            TestClock.advance(1000)
            compare(view.controller.pullOffset, 100)
            succeed()
            TestClock.advance(400)
            compare(view.controller.pullOffset, 0)
            verify(!view.controller.refreshing)
        }
    }
}
