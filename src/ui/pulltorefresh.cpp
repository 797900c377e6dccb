/*
 * Runs the pull, refresh and slide-back cycle and derives the indicator's look from it. Pointer
 * calls move the offset directly; a release past the threshold calls refresh(), which starts the
 * handler and waits for its done callback. finishRefresh() then slides the content back and clears
 * the refreshing state only at the end of that slide. One ticker drives both the slide and the
 * spin, reading elapsed time from Clock, and stops when neither is running.
 */
#include "pulltorefresh.h"

#include "apptheme.h"
#include "clock.h"
#include "logcategories.h"

#include <QEasingCurve>
#include <QPointF>
#include <QJSEngine>
#include <QPointerEvent>
#include <QQmlEngine>

#include <algorithm>
#include <numbers>

using namespace std::chrono_literals;

namespace {

// Sets only how smooth the animations look, since their length comes from the clock. A 400 ms
// slide takes 25 ticks.
constexpr auto kPullTick = 16ms;

double easeOutCubic(double t)
{
    // Built on the first call and reused by later ones.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}

// Settles a JavaScript refresh exactly once, from a promise's then().
// JavaScript holds its resolve and reject for as long as the promise lives,
// which may be longer than the view: the engine owns it (no parent) and frees
// it once nothing refers to it any more, and `done` checks that the view's
// state still exists.
class RefreshCompletion : public QObject
{
    Q_OBJECT
public:
    explicit RefreshCompletion(std::function<void(bool, const QString &)> done) : m_done(std::move(done)) {}
    Q_INVOKABLE void resolve(const QJSValue & = QJSValue()) { finish(true, {}); }
    Q_INVOKABLE void reject(const QJSValue &reason = QJSValue()) { finish(false, reason.toString()); }
    void finish(bool ok, const QString &error)
    {
        if (!m_done)
            return;
        // Emptied before the call, so a second settlement, even one made from inside done, finds
        // nothing to run. A moved-from std::function has no specified content, hence the explicit
        // null.
        auto done = std::move(m_done);
        m_done = nullptr;
        done(ok, error);
    }

private:
    std::function<void(bool, const QString &)> m_done;
};

} // namespace

PullToRefresh::PullToRefresh(QObject *parent) : QObject(parent), m_ticker(new Timer(this))
{
    m_ticker->setInterval(kPullTick);
    connect(m_ticker, &Timer::timeout, this, &PullToRefresh::tick);
    // The derived look depends on offset, state, spin and theme, so a change in any of them is
    // passed on as appearanceChanged.
    connect(this, &PullToRefresh::offsetChanged, this, &PullToRefresh::appearanceChanged);
    connect(this, &PullToRefresh::stateChanged, this, &PullToRefresh::appearanceChanged);
    connect(this, &PullToRefresh::spinChanged, this, &PullToRefresh::appearanceChanged);
    connect(AppTheme::instance(), &AppTheme::changed, this, &PullToRefresh::appearanceChanged);
}

PullToRefresh::~PullToRefresh() = default;

// Wraps the JavaScript function in the same handler form that C++ callers set. A value that is not
// callable clears the handler, and refresh() then succeeds at once.
void PullToRefresh::setRefreshOperation(const QJSValue &fn)
{
    m_refreshOperation = fn;
    if (fn.isCallable()) {
        m_handler = [this](std::function<void(bool, const QString &)> done) {
            const QJSValue result = m_refreshOperation.call();
            if (result.isError()) {
                done(false, result.toString());
                return;
            }
            const QJSValue then = result.isObject() ? result.property(QStringLiteral("then")) : QJSValue();
            QJSEngine *engine = qjsEngine(this);
            if (!then.isCallable() || !engine) {
                done(true, {});
                return;
            }
            auto *completion = new RefreshCompletion(std::move(done));
            QQmlEngine::setObjectOwnership(completion, QQmlEngine::JavaScriptOwnership);
            const QJSValue wrapper = engine->newQObject(completion);
            // Closures over the wrapper, not its bound methods: a bound method
            // does not keep its object alive, so the engine could free the
            // completion while the promise still holds resolve.
            const QJSValue settle = engine
                                        ->evaluate(QStringLiteral(
                                            "(function (c) { return [function (v) { c.resolve(v) },"
                                            " function (r) { c.reject(r) }]; })"))
                                        .call({wrapper});
            // A then() that throws is a failed refresh, unless it had already settled the
            // completion, which ignores the second result. The local wrapper keeps the completion
            // alive up to this point.
            const QJSValue outcome =
                then.callWithInstance(result, {settle.property(0), settle.property(1)});
            if (outcome.isError())
                completion->finish(false, outcome.toString());
        };
    } else {
        m_handler = nullptr;
    }
    emit refreshOperationChanged();
}

void PullToRefresh::setDiscThreshold(double value)
{
    if (qFuzzyCompare(value, m_discThreshold))
        return;
    m_discThreshold = value;
    // discVisible and labelVisible depend on the threshold too and notify through this signal.
    emit offsetChanged();
}

void PullToRefresh::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

// A pointer that goes down during a refresh is not tracked, so its later moves cannot start a pull
// once the refresh ends.
void PullToRefresh::onPointerDown(int pointer, double y)
{
    if (m_refreshing)
        return;
    m_tracked = pointer;
    m_start = y;
    m_pulling = false;
    emit stateChanged();
}

void PullToRefresh::onPointerMove(int pointer, double y)
{
    if (m_refreshing || pointer != m_tracked)
        return;
    // The start is moved to the point where the pull begins, so the threshold does not show as a
    // jump. Down at 100 and a move to 111 starts the pull at 111; a move to 211 then gives an
    // offset of 50.
    if (!m_pulling && m_atTop && y - m_start > kStartThreshold) {
        m_pulling = true;
        m_start = y;
        // A pull takes the offset over from a settle still running.
        m_settling = false;
        m_settleDone = nullptr;
        updateTicker();
        emit stateChanged();
    }
    if (m_pulling) {
        const double distance = y - m_start;
        if (distance > 0)
            setOffset(std::clamp(distance * kPullFactor, 0.0, kMaxOffset));
    }
}

void PullToRefresh::onPointerUp(int pointer)
{
    // The second test rejects an id of -1, which would otherwise match "no pointer tracked".
    if (pointer != m_tracked || m_tracked < 0)
        return;
    m_tracked = -1;
    if (!m_pulling) {
        emit stateChanged();
        return;
    }
    m_pulling = false;
    emit stateChanged();
    // An offset of 120 takes 240 of drag after the pull has started.
    if (m_offset >= kReleaseThreshold)
        refresh();
    else if (m_offset > 0)
        animateOffsetTo(0);
}

// A cancelled pull slides back however far it went and does not refresh. During a refresh the
// offset is left to the running animation.
void PullToRefresh::onPointerCancel(int pointer)
{
    if (pointer != m_tracked || m_tracked < 0)
        return;
    m_tracked = -1;
    m_pulling = false;
    emit stateChanged();
    if (m_offset > 0 && !m_refreshing)
        animateOffsetTo(0);
}

void PullToRefresh::onScrollNotification(double position)
{
    const bool atTop = position <= 0;
    if (atTop == m_atTop)
        return;
    m_atTop = atTop;
    emit stateChanged();
}

void PullToRefresh::animateOffsetTo(double target, std::function<void()> done)
{
    m_settling = true;
    // Starting from the current offset lets a new run replace one midway without a jump.
    m_settleFrom = m_offset;
    m_settleTarget = target;
    m_settleStart = Clock::instance().monotonicNow();
    m_settleDone = std::move(done);
    m_ticker->start(); // ticks counted from the start of this run: the last lands on its end
}

void PullToRefresh::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    emit stateChanged();
    animateOffsetTo(kRefreshingOffset);
    m_spinning = true;
    m_spinStart = Clock::instance().monotonicNow();
    updateTicker();

    // The run number makes a late answer from an earlier refresh harmless, and the QPointer covers
    // a view destroyed before the answer comes. The handler may call done at once, so the state
    // and animations above must be set up before it is called.
    const int run = ++m_refreshRun;
    QPointer<PullToRefresh> self(this);
    auto done = [self, run](bool ok, const QString &error) {
        if (self && self->m_refreshRun == run)
            self->finishRefresh(ok, error);
    };
    if (m_handler)
        m_handler(done);
    else
        done(true, {});
}

// Stops the spin now but keeps m_refreshing set until the slide ends, so pulls and further
// refreshes are refused until then. The flag is cleared before the signals, so a listener of
// refreshFinished can start a new refresh.
void PullToRefresh::finishRefresh(bool ok, const QString &error)
{
    m_spinning = false;
    m_spin = 0;
    emit spinChanged();
    animateOffsetTo(0, [this, ok, error] {
        m_refreshing = false;
        emit stateChanged();
        emit refreshFinished();
        if (!ok) {
            qCWarning(lcUi).noquote() << "[PullToRefresh] refresh failed:" << error;
            emit refreshFailed(error);
        }
    });
}

void PullToRefresh::updateTicker()
{
    const bool needed = m_settling || m_spinning;
    // A ticker already running is left alone, because a restart would delay its next tick.
    if (needed && !m_ticker->isActive())
        m_ticker->start();
    else if (!needed)
        m_ticker->stop();
}

void PullToRefresh::tick()
{
    const auto now = Clock::instance().monotonicNow();
    if (m_spinning) {
        // The remainder starts a new turn every 1200 ms: 1500 ms after the start leaves 300, a
        // spin value of 0.25.
        const auto turns = (now - m_spinStart) % kSpinDuration;
        m_spin = double(turns.count()) / double(kSpinDuration.count());
        emit spinChanged();
    }
    if (m_settling) {
        // Capped at 1, so a late tick lands exactly on the target.
        const double t = std::min(1.0, double((now - m_settleStart).count()) / double(kSettleDuration.count()));
        setOffset(m_settleFrom + easeOutCubic(t) * (m_settleTarget - m_settleFrom));
        if (t >= 1.0) {
            m_settling = false;
            // The callback is taken out and the settle closed before it runs, because it may start
            // another animation that fills these same fields.
            auto done = std::move(m_settleDone);
            m_settleDone = nullptr;
            updateTicker();
            if (done)
                done();
        }
    }
    updateTicker();
}

double PullToRefresh::progress() const
{
    return std::clamp(m_offset / kReleaseThreshold, 0.0, 1.0);
}

double PullToRefresh::discOpacity() const
{
    // While refreshing the offset rests at 100, where the formula would give 0.9, so full opacity
    // is set outright. Halfway to release, at 60, it gives 0.7.
    return m_refreshing ? 1.0 : 0.4 + 0.6 * progress();
}

double PullToRefresh::discScale() const
{
    return m_refreshing ? 1.0 : 0.5 + 0.5 * progress();
}

double PullToRefresh::discRotation() const
{
    // A full pull turns the logo by half a radian, about 29 degrees; a refresh turns it full
    // circle, with a spin of 0.25 giving 90 degrees.
    const double radians = m_refreshing ? m_spin * 2 * std::numbers::pi : progress() * 0.5;
    return radians * 180 / std::numbers::pi;
}

QColor PullToRefresh::glowColor() const
{
    const AppTheme *theme = AppTheme::instance();
    if (m_refreshing)
        return AppTheme::mix(theme->primary(), theme->secondary(), m_spin);
    return AppTheme::mix(theme->primary(), theme->secondary(), progress()); // no tertiary role
}

int PullToRefresh::labelKind() const
{
    if (m_refreshing)
        return 2;
    // Changes at the same offset, 120, at which onPointerUp() starts a refresh.
    return progress() >= 1.0 ? 1 : 0;
}

QColor PullToRefresh::labelColor() const
{
    if (labelKind() != 0)
        return glowColor();
    return AppTheme::instance()->dark() ? AppTheme::alpha(Qt::white, 0.70) : AppTheme::alpha(Qt::black, 0.54);
}

double PullToRefresh::labelOpacity() const
{
    return m_refreshing ? 1.0 : std::min(0.9 * progress(), 0.9);
}

#include "pulltorefresh.moc"

#include "moc_pulltorefresh.cpp"
