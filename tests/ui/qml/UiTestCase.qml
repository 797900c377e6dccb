import QtQuick
import QtTest

// The test case the UI kit's tests share: TestCase with the waits they need.
TestCase {
    // Waits until the item and everything in it is laid out: layouts and
    // positioners arrange their children when the window polishes them,
    // which takes a frame (never a fixed time).
    function laidOut(item) {
        waitForItemPolished(item)
        for (let i = 0; i < item.children.length; ++i)
            laidOut(item.children[i])
        return item
    }
}
