import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Lumvaren.Test
import Lumvaren.TestSupport

// Settling for a picture: a transition far longer than any wait is at its
// end, an image still loading has loaded, a destroyed item is gone, and a
// popup's entrance has ended, all without sleeping through them.
Item {
    id: stage
    width: 400
    height: 400

    Component {
        id: slider
        Rectangle {
            width: 50; height: 50
            property bool moved: false
            x: moved ? 300 : 0
            Behavior on x { NumberAnimation { duration: 10 * 60 * 1000 } }
        }
    }
    Component {
        id: picture
        Image { asynchronous: true; cache: false; source: ShotFixture.imageUrl }
    }
    Component {
        id: popup
        Popup {
            width: 200; height: 200
            enter: Transition { NumberAnimation { property: "y"; from: 400; to: 100; duration: 10 * 60 * 1000 } }
            exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 10 * 60 * 1000 } }
        }
    }

    TestCase {
        name: "ShotSupport"
        when: windowShown

        function test_aRunningTransitionEnds() {
            const item = createTemporaryObject(slider, stage)
            item.moved = true
            wait(20)
            verify(item.x < 300)
            verify(ShotSupport.settle(item))
            compare(item.x, 300)
        }

        function test_aLoadingImageHasLoaded() {
            const image = createTemporaryObject(picture, stage)
            verify(image.status === Image.Loading || image.status === Image.Ready)
            verify(ShotSupport.settle(stage))
            compare(image.status, Image.Ready)
            compare(image.implicitWidth, 2000)
        }

        function test_aDestroyedItemIsGone() {
            const before = stage.children.length
            const item = slider.createObject(stage)
            compare(stage.children.length, before + 1)
            item.destroy()
            verify(ShotSupport.settle(stage))
            compare(stage.children.length, before)
        }

        function test_aPopupOpensAndCloses() {
            const p = createTemporaryObject(popup, stage)
            p.open()
            verify(!p.opened)
            verify(ShotSupport.settle(stage))
            verify(p.opened)
            compare(p.y, 100)
            p.close()
            ShotSupport.finishAnimations()
            verify(!p.visible)
        }
    }
}
