#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class Timer;

// State of a pull-to-refresh view. The user drags the content down with a
// pointer (mouse or touch) while it is scrolled to its top; releasing far
// enough runs the refresh while the logo spins, and the content slides back
// when the refresh has ended, whether it succeeded or not.
//
// Pointer positions are in one coordinate system that does not move with the
// content (the view's own). Animations run on the process Clock, so tests
// drive them with a fake clock.
class PullToRefresh : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// How far the content is pushed down, 0..160.
    Q_PROPERTY(double pullOffset READ pullOffset NOTIFY offsetChanged)
    /// Vertical pointer position from which the pull is measured.
    Q_PROPERTY(double startPosition READ startPosition NOTIFY stateChanged)
    /// The refresh operation is running.
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY stateChanged)
    /// The content's scroll position is at its top.
    Q_PROPERTY(bool atTop READ isAtTop NOTIFY stateChanged)
    /// The tracked pointer has started a pull.
    Q_PROPERTY(bool pulling READ isPulling NOTIFY stateChanged)
    /// Id of the pointer that went down last while idle; -1 for none.
    Q_PROPERTY(int trackedPointer READ trackedPointer NOTIFY stateChanged)
    /// Turn of the logo while refreshing, 0..1 over 1200 ms.
    Q_PROPERTY(double spinValue READ spinValue NOTIFY spinChanged)
    /// The refresh operation: a function that returns a promise (or any
    /// object with then(onDone, onFailed)); a plain return value or none
    /// means the refresh is done at once, a thrown error that it failed.
    Q_PROPERTY(QJSValue refreshOperation READ refreshOperation WRITE setRefreshOperation NOTIFY refreshOperationChanged)
    /// The offset from which the logo disc shows (scaled(56) in the view).
    Q_PROPERTY(double discThreshold READ discThreshold WRITE setDiscThreshold NOTIFY offsetChanged)

    // What the indicator draws, derived from the values above.
    /// pullOffset / 120, clamped to 0..1.
    Q_PROPERTY(double progress READ progress NOTIFY offsetChanged)
    /// The content is pulled far enough for the indicator to show.
    Q_PROPERTY(bool indicatorVisible READ indicatorVisible NOTIFY offsetChanged)
    /// The logo disc shows (the offset reached discThreshold).
    Q_PROPERTY(bool discVisible READ discVisible NOTIFY offsetChanged)
    /// The text under the disc shows (24 past discThreshold).
    Q_PROPERTY(bool labelVisible READ labelVisible NOTIFY offsetChanged)
    /// Opacity of the disc: 0.4 -> 1 with the progress, 1 while refreshing.
    Q_PROPERTY(double discOpacity READ discOpacity NOTIFY appearanceChanged)
    /// Scale of the disc: 0.5 -> 1 with the progress, 1 while refreshing.
    Q_PROPERTY(double discScale READ discScale NOTIFY appearanceChanged)
    /// Turn of the logo in degrees.
    Q_PROPERTY(double discRotation READ discRotation NOTIFY appearanceChanged)
    /// The disc's glow: primary shading to the accent with the progress (with the spin while refreshing).
    Q_PROPERTY(QColor glowColor READ glowColor NOTIFY appearanceChanged)
    /// 0 "pull", 1 "release", 2 "refreshing": which of the three texts shows.
    Q_PROPERTY(int labelKind READ labelKind NOTIFY appearanceChanged)
    /// Colour of the text: muted for "pull", the glow colour otherwise.
    Q_PROPERTY(QColor labelColor READ labelColor NOTIFY appearanceChanged)
    /// Opacity of the text: up to 0.9 with the progress, 1 while refreshing.
    Q_PROPERTY(double labelOpacity READ labelOpacity NOTIFY appearanceChanged)

public:
    static constexpr double kStartThreshold = 10;
    static constexpr double kPullFactor = 0.5;
    static constexpr double kMaxOffset = 160;
    static constexpr double kReleaseThreshold = 120;
    static constexpr double kRefreshingOffset = 100;
    static constexpr double kIndicatorMinOffset = 30;
    static constexpr std::chrono::milliseconds kSettleDuration{400};
    static constexpr std::chrono::milliseconds kSpinDuration{1200};

    // Runs the refresh and calls `done` once with (ok, error text).
    using RefreshHandler = std::function<void(std::function<void(bool ok, const QString &error)> done)>;

    explicit PullToRefresh(QObject *parent = nullptr);
    ~PullToRefresh() override;

    double pullOffset() const { return m_offset; }
    double startPosition() const { return m_start; }
    bool isRefreshing() const { return m_refreshing; }
    bool isAtTop() const { return m_atTop; }
    bool isPulling() const { return m_pulling; }
    int trackedPointer() const { return m_tracked; }
    double spinValue() const { return m_spin; }
    QJSValue refreshOperation() const { return m_refreshOperation; }
    void setRefreshOperation(const QJSValue &fn);
    void setRefreshHandler(RefreshHandler handler) { m_handler = std::move(handler); }
    double discThreshold() const { return m_discThreshold; }
    void setDiscThreshold(double value);

    double progress() const;
    bool indicatorVisible() const { return m_offset >= kIndicatorMinOffset; }
    bool discVisible() const { return indicatorVisible() && m_offset >= m_discThreshold; }
    bool labelVisible() const { return indicatorVisible() && m_offset >= m_discThreshold + 24; }
    double discOpacity() const;
    double discScale() const;
    double discRotation() const;
    QColor glowColor() const;
    int labelKind() const;
    QColor labelColor() const;
    double labelOpacity() const;

    Q_INVOKABLE void onPointerDown(int pointer, double y);
    Q_INVOKABLE void onPointerMove(int pointer, double y);
    Q_INVOKABLE void onPointerUp(int pointer);
    Q_INVOKABLE void onPointerCancel(int pointer);
    // The content scrolled: `position` is its distance from the top.
    Q_INVOKABLE void onScrollNotification(double position);

    // Moves the offset to `target` over 400 ms (ease-out cubic) and calls
    // `done` at the end. A newer animation replaces a running one, whose
    // `done` is then dropped.
    void animateOffsetTo(double target, std::function<void()> done);
    Q_INVOKABLE void animateOffsetTo(double target) { animateOffsetTo(target, std::function<void()>()); }
    // Runs the refresh: holds the offset at 100 with the logo spinning until
    // the refresh operation ends, then slides back and clears `refreshing`.
    Q_INVOKABLE void refresh();

signals:
    void offsetChanged();
    void stateChanged();
    void spinChanged();
    void appearanceChanged();
    void refreshOperationChanged();
    void refreshFinished();
    // The refresh operation failed; raised after the view has reset.
    void refreshFailed(const QString &error);

private:
    void setOffset(double offset);
    void tick();
    void updateTicker();
    void finishRefresh(bool ok, const QString &error);

    double m_offset = 0;
    double m_start = 0;
    bool m_refreshing = false;
    bool m_atTop = true;
    bool m_pulling = false;
    int m_tracked = -1;
    double m_spin = 0;
    double m_discThreshold = 56;
    QJSValue m_refreshOperation;
    RefreshHandler m_handler;

    Timer *m_ticker = nullptr;
    bool m_settling = false;
    double m_settleFrom = 0;
    double m_settleTarget = 0;
    std::chrono::milliseconds m_settleStart{0};
    std::function<void()> m_settleDone;
    bool m_spinning = false;
    std::chrono::milliseconds m_spinStart{0};
    int m_refreshRun = 0;
};
