/*
 * Feeds pointer and scroll calls to a pull-to-refresh controller and checks its offset, stages and
 * refresh cycle, then checks separately that a logo is painted as a circle. The controller tests
 * declare a fake clock before the controller, so the clock outlives it, and move time by hand to
 * look at settling and spinning at known moments. A pending refresh keeps the completion callback
 * it is given, which lets a test choose when the operation ends and whether it succeeds.
 */
#include "circleimage.h"
#include "fakeclock.h"
#include "pulltorefresh.h"
#include "testmain.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace tst_pulltorefresh_ns {

using namespace std::chrono_literals;

namespace {

// A refresh operation the test finishes by hand.
struct PendingRefresh
{
    // Counts started refreshes, so a test can also prove that none began.
    int calls = 0;
    // Callback of the latest refresh, taking success and an error text. It is empty until the
    // handler has run, and calling it then would throw.
    std::function<void(bool, const QString &)> done;

    // The returned handler holds a pointer to this object, which must therefore stay in place for
    // as long as the handler can be called.
    PullToRefresh::RefreshHandler handler()
    {
        return [this](std::function<void(bool, const QString &)> d) {
            ++calls;
            // Kept rather than called, so the refresh stays in progress until the test ends it.
            done = std::move(d);
        };
    }
};

// Presses pointer `id` at y = 0, starts the pull just past the 10 threshold
// and then drags `distance` further.
void pull(PullToRefresh &p, double distance, int id = 1)
{
    // The pointer is left down, so the caller decides on release. Distance counts from 11, not
    // from the press: 240 ends at y = 251 and gives an offset of 120.
    p.onPointerDown(id, 0);
    p.onPointerMove(id, 11);
    p.onPointerMove(id, 11 + distance);
}

} // namespace

class TestPullToRefresh : public QObject
{
    Q_OBJECT
private slots:
    // The offset is half the distance, up to 160: 320 just reaches the cap and 500 would otherwise
    // give 250. The label changes at an offset of 120, so 119.9 still has the first one.
    void offsetFollowsHalfTheDrag_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("label");
        QTest::newRow("40") << 40.0 << 20.0 << 0;
        QTest::newRow("239.8") << 239.8 << 119.9 << 0;
        QTest::newRow("240") << 240.0 << 120.0 << 1;
        QTest::newRow("320") << 320.0 << 160.0 << 1;
        QTest::newRow("500 capped") << 500.0 << 160.0 << 1;
    }
    void offsetFollowsHalfTheDrag()
    {
        QFETCH(double, distance);
        QFETCH(double, offset);
        QFETCH(int, label);
        FakeClock clock;
        PullToRefresh p;
        pull(p, distance);
        QVERIFY(p.isPulling());
        QCOMPARE(p.pullOffset(), offset);
        QCOMPARE(p.labelKind(), label);
    }

    void smallMovesDoNotStartAPull()
    {
        FakeClock clock;
        PullToRefresh p;
        p.onPointerDown(1, 0);
        p.onPointerMove(1, 10); // not more than 10
        QVERIFY(!p.isPulling());
        // Arrives in the middle of the gesture: even a move to 200 must not start a pull while the
        // content is scrolled.
        p.onScrollNotification(5); // scrolled away from the top
        p.onPointerMove(1, 200);
        QVERIFY(!p.isPulling());
        QCOMPARE(p.pullOffset(), 0.0);
        // Moving back up during a pull leaves the offset alone.
        p.onScrollNotification(0);
        // A new press at the top. The pull starts at 11, so 111 means 100 of drag and an offset of
        // 50, which stays when the pointer returns to 5.
        p.onPointerDown(1, 0);
        p.onPointerMove(1, 11);
        p.onPointerMove(1, 111);
        p.onPointerMove(1, 5);
        QCOMPARE(p.pullOffset(), 50.0);
    }

    void releaseBelowThresholdSettlesBack()
    {
        FakeClock clock;
        PullToRefresh p;
        PendingRefresh refresh;
        p.setRefreshHandler(refresh.handler());
        pull(p, 239.8);
        p.onPointerUp(1);
        QVERIFY(!p.isRefreshing());
        // Halfway through the settling, the offset must lie strictly between its ends, which a
        // sudden jump to 0 would fail.
        clock.advance(200ms);
        QVERIFY(p.pullOffset() > 0 && p.pullOffset() < 119.9);
        clock.advance(200ms);
        QCOMPARE(p.pullOffset(), 0.0);
        QCOMPARE(refresh.calls, 0);
    }

    void releasePastThresholdRefreshes()
    {
        FakeClock clock;
        PullToRefresh p;
        PendingRefresh refresh;
        p.setRefreshHandler(refresh.handler());
        QSignalSpy finished(&p, &PullToRefresh::refreshFinished);
        // Exactly at the threshold: an offset of 120 is enough to refresh.
        pull(p, 240);
        p.onPointerUp(1);
        QVERIFY(p.isRefreshing());
        // The handler runs within the release itself, before the clock moves.
        QCOMPARE(refresh.calls, 1);
        QCOMPARE(p.labelKind(), 2);
        clock.advance(400ms);
        // While refreshing, the content rests at 100 instead of going back to 0.
        QCOMPARE(p.pullOffset(), 100.0);
        clock.advance(300ms);
        QVERIFY(p.spinValue() > 0); // the logo turns while refreshing
        // Pointer events during the refresh are ignored.
        p.onPointerDown(2, 0);
        p.onPointerMove(2, 300);
        p.onPointerUp(2);
        // No pointer is tracked, which reads as -1: the press was never taken up.
        QCOMPARE(p.trackedPointer(), -1);
        // Five more seconds change nothing, as only the callback ends a refresh.
        clock.advance(5000ms);
        QCOMPARE(p.pullOffset(), 100.0);
        QVERIFY(p.isRefreshing());

        refresh.done(true, {});
        QVERIFY(p.isRefreshing()); // until the content is back in place
        // The spin stops at once on completion, while the offset still needs its 400 ms to return.
        QCOMPARE(p.spinValue(), 0.0);
        clock.advance(400ms);
        QCOMPARE(p.pullOffset(), 0.0);
        QVERIFY(!p.isRefreshing());
        QCOMPARE(finished.size(), 1);
    }

    void failingRefreshStillResets()
    {
        FakeClock clock;
        PullToRefresh p;
        PendingRefresh refresh;
        p.setRefreshHandler(refresh.handler());
        // Both start with values the checks reject, so a signal that never comes fails the test.
        bool refreshingWhenFailed = true;
        double offsetWhenFailed = -1;
        // Reads the state while the signal is being sent, so a listener is sure to find the reset
        // finished.
        connect(&p, &PullToRefresh::refreshFailed, this, [&] {
            refreshingWhenFailed = p.isRefreshing();
            offsetWhenFailed = p.pullOffset();
        });
        QSignalSpy failed(&p, &PullToRefresh::refreshFailed);
        pull(p, 300);
        p.onPointerUp(1);
        clock.advance(100ms); // fails while still settling towards 100
        refresh.done(false, "Network error");
        QCOMPARE(failed.size(), 0); // reported only after the reset
        // The 400 ms count from the failure, so the return to 0 cannot wait for the first settling
        // to end.
        clock.advance(400ms);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QString("Network error"));
        QVERIFY(!refreshingWhenFailed);
        QCOMPARE(offsetWhenFailed, 0.0);
        // The view works again.
        pull(p, 250);
        p.onPointerUp(1);
        QCOMPARE(refresh.calls, 2);
    }

    void secondPointerTakesOver()
    {
        FakeClock clock;
        PullToRefresh p;
        pull(p, 100, 1);
        QCOMPARE(p.pullOffset(), 50.0);
        p.onPointerDown(2, 300);
        QCOMPARE(p.trackedPointer(), 2);
        p.onPointerUp(1); // ignored: not the tracked pointer
        // Long enough for any settling to finish, had the first pointer's release started one.
        clock.advance(1000ms);
        QCOMPARE(p.pullOffset(), 50.0);
        p.onPointerMove(1, 500); // the first pointer no longer pulls
        QCOMPARE(p.pullOffset(), 50.0);
        p.onPointerCancel(2); // not pulling yet, but the offset settles back
        clock.advance(400ms);
        QCOMPARE(p.pullOffset(), 0.0);
    }

    void indicatorStages_data()
    {
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<bool>("disc");
        QTest::addColumn<bool>("label");
        QTest::newRow("offset 29.5") << 59.0 << false << false << false;
        QTest::newRow("offset 30") << 60.0 << true << false << false;
        QTest::newRow("offset 55.5") << 111.0 << true << false << false;
        QTest::newRow("offset 56") << 112.0 << true << true << false;
        QTest::newRow("offset 80") << 160.0 << true << true << true;
    }
    void indicatorStages()
    {
        QFETCH(double, distance);
        QFETCH(bool, indicator);
        QFETCH(bool, disc);
        QFETCH(bool, label);
        FakeClock clock;
        PullToRefresh p;
        // Set to 56 so that the rows at 55.5 and 56 fall on either side of it. The indicator's own
        // limit is an offset of 30.
        p.setDiscThreshold(56);
        pull(p, distance);
        QCOMPARE(p.indicatorVisible(), indicator);
        QCOMPARE(p.discVisible(), disc);
        QCOMPARE(p.labelVisible(), label);
        // The disc grows and turns with the pull.
        QCOMPARE(p.discScale(), 0.5 + 0.5 * p.progress());
        // Opacity runs from 0.4 upwards: a progress of 0.5 gives 0.7.
        QCOMPARE(p.discOpacity(), 0.4 + 0.6 * p.progress());
    }

    // The logo is fitted into the disc and clipped to its circle: an opaque
    // square logo leaves the disc's corners empty.
    void logoIsClippedToACircle()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("logo.png");
        QImage square(600, 600, QImage::Format_ARGB32);
        square.fill(Qt::red);
        QVERIFY(square.save(file));

        CircleImage logo;
        QSignalSpy ready(&logo, &CircleImage::readyChanged);
        logo.setSize(QSizeF(44, 44));
        logo.setSource(QUrl::fromLocalFile(file));
        // Checked with no event loop in between: a local file is loaded within setSource.
        QVERIFY(logo.isReady());
        QCOMPARE(ready.size(), 1);

        QImage canvas(44, 44, QImage::Format_ARGB32_Premultiplied);
        // A transparent start makes zero alpha mean that nothing was painted there.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        logo.paint(&painter);
        painter.end();
        QCOMPARE(canvas.pixelColor(22, 22), QColor(Qt::red));
        QCOMPARE(canvas.pixelColor(22, 1).red(), 255); // the circle touches the edges' middles
        // The centre of pixel (2, 2) is about 27.6 from the middle, beyond the radius of 22.
        QCOMPARE(canvas.pixelColor(2, 2).alpha(), 0);  // corners stay empty
        QCOMPARE(canvas.pixelColor(41, 41).alpha(), 0);

        // A failed load must not leave the earlier logo marked as ready.
        logo.setSource(QUrl::fromLocalFile(dir.filePath("missing.png")));
        QVERIFY(!logo.isReady());
    }
};

} // namespace tst_pulltorefresh_ns

LUMVAREN_TEST_MAIN(tst_pulltorefresh_ns::TestPullToRefresh)
#include "tst_pulltorefresh.moc"
