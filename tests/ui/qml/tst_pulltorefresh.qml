import QtQuick
import QtTest
import Lumvaren.Ui
import Lumvaren.Test

Item {
    id: stage
    width: 390
    height: 844

    UiTestCase {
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

        Component {
            id: tappableViewComponent
            PullToRefreshView {
                anchors.fill: parent
                refreshOperation: function() { testCase.calls++ }
                AppListView {
                    spacing: 8
                    AppButton { objectName: "content-button"; label: "Retry" }
                    Repeater {
                        model: 40
                        Rectangle { width: parent.width; height: 60; color: index % 2 ? "#eeeeee" : "#ffffff" }
                    }
                }
            }
        }
        Component { id: clickSpyComponent; SignalSpy { signalName: "clicked" } }

        // The listener only watches: taps reach the content's buttons and
        // drags scroll the content, without starting a pull.
        function test_contentKeepsItsTapsAndDrags() {
            const view = createTemporaryObject(tappableViewComponent, stage)
            const list = findChild(view, "pull-to-refresh-content").children[0]
            laidOut(list)
            const button = findChild(view, "content-button")
            const clicks = createTemporaryObject(clickSpyComponent, stage, { target: button })
            mouseClick(button)
            compare(clicks.count, 1)

            const x = view.width / 2
            mousePress(view, x, 600)
            for (let y = 580; y >= 200; y -= 20)
                mouseMove(view, x, y, -1, Qt.LeftButton)
            mouseRelease(view, x, 200)
            verify(list.contentY > 200)
            compare(view.controller.pullOffset, 0)
            verify(!view.controller.pulling)
            compare(calls, 0)
        }

        // Nothing of the indicator is cut at the strip's edges, and its
        // text sits below the glow, at every stage of a pull and while
        // refreshing.
        function indicatorFits(view) {
            const strip = findChild(view, "pull-to-refresh-strip")
            const disc = findChild(view, "pull-to-refresh-disc")
            const label = findChild(view, "pull-to-refresh-label")
            let glowBottom = -1
            for (let i = 0; i < disc.children.length; ++i) {
                const part = disc.children[i]
                if (!part.visible || part.width === 0)
                    continue
                const top = part.mapToItem(strip, 0, 0).y
                const bottom = part.mapToItem(strip, 0, part.height).y
                verify(top >= 0, "glow cut at the top: " + top)
                verify(bottom <= strip.height, "glow cut at the bottom: " + bottom)
                glowBottom = Math.max(glowBottom, bottom)
            }
            if (label.visible) {
                const labelTop = label.mapToItem(strip, 0, 0).y
                verify(labelTop >= glowBottom, "text on the glow: " + labelTop + " < " + glowBottom)
                verify(label.mapToItem(strip, 0, label.height).y <= strip.height)
            }
        }
        function test_indicatorFitsItsStrip() {
            const view = createTemporaryObject(viewComponent, stage)
            const threshold = view.controller.discThreshold
            let checked = 0
            view.controller.onPointerDown(1, 0)
            view.controller.onPointerMove(1, 11)
            for (let offset = threshold; offset <= 160; offset += 4) {
                view.controller.onPointerMove(1, 11 + 2 * offset)
                verify(findChild(view, "pull-to-refresh-indicator").visible)
                indicatorFits(view)
                ++checked
            }
            verify(checked > 20)
            view.controller.onPointerUp(1)
            for (let t = 0; t <= 1200; t += 100) { // settling at 100 while the logo spins
                verify(view.controller.refreshing)
                indicatorFits(view)
                TestClock.advance(100)
            }
            gc() // the promise's resolve must keep its completion alive
            succeed()
            TestClock.advance(400)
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
