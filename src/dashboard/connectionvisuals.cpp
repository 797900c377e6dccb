/*
 * Computes what the connection area draws, without keeping state apart from the base path of the
 * pose images. A status text and a busy flag become a visual state, and colour, pulsing and pose
 * image follow from that state. QML passes states as names, which stateFromName turns back into
 * values before the static functions are used. The size and badge functions are plain arithmetic
 * on their arguments.
 */
#include "connectionvisuals.h"

#include "tunnelstatus.h"

#include <cmath>

namespace {

QString &poseBaseSlot()
{
    static QString base = QStringLiteral("qrc:/Lumvaren/Dashboard/");
    return base;
}

bool unbounded(double v)
{
    return std::isnan(v) || std::isinf(v);
}

// An unknown name falls through to disconnected, so colorOf, pulses and poseSource have an answer
// for whatever text QML passes.
LumvarenConnectionVisualState stateFromName(const QString &name)
{
    if (name == QLatin1String("connecting"))
        return LumvarenConnectionVisualState::connecting;
    if (name == QLatin1String("connected"))
        return LumvarenConnectionVisualState::connected;
    if (name == QLatin1String("disconnecting"))
        return LumvarenConnectionVisualState::disconnecting;
    return LumvarenConnectionVisualState::disconnected;
}

} // namespace

QString visualStateName(LumvarenConnectionVisualState state)
{
    switch (state) {
    case LumvarenConnectionVisualState::connecting:
        return QStringLiteral("connecting");
    case LumvarenConnectionVisualState::connected:
        return QStringLiteral("connected");
    case LumvarenConnectionVisualState::disconnecting:
        return QStringLiteral("disconnecting");
    case LumvarenConnectionVisualState::disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

QString toString(LumvarenConnectionVisualState state)
{
    return QStringLiteral("LumvarenConnectionVisualState.") + visualStateName(state);
}

// Starting and Stopping speak for themselves. For the other statuses the busy flag tells the
// direction: a started tunnel that is busy is going down, one in a remaining status is coming up.
LumvarenConnectionVisualState ConnectionVisuals::visualState(const QString &status, bool busy)
{
    // The core's texts in any letter case.
    switch (tunnelStatusFromText(status.toUpper())) {
    case TunnelStatus::Starting:
        return LumvarenConnectionVisualState::connecting;
    case TunnelStatus::Stopping:
        return LumvarenConnectionVisualState::disconnecting;
    case TunnelStatus::Started:
        return busy ? LumvarenConnectionVisualState::disconnecting : LumvarenConnectionVisualState::connected;
    default:
        return busy ? LumvarenConnectionVisualState::connecting : LumvarenConnectionVisualState::disconnected;
    }
}

QColor ConnectionVisuals::stateColor(LumvarenConnectionVisualState state)
{
    switch (state) {
    case LumvarenConnectionVisualState::connecting:
        return QColor(0x17, 0x6B, 0xD1);
    case LumvarenConnectionVisualState::connected:
        return QColor(0x0A, 0xA5, 0x9F);
    default:
        return QColor(0x0B, 0x3D, 0x78);
    }
}

double ConnectionVisuals::orbDiameter(double width, double height, double windowWidth, double windowHeight)
{
    const double w = unbounded(width) ? windowWidth : width;
    // With an unbounded box in an 800 x 600 window, w is 800 and h is 600 - 230 = 370, so the orb
    // is 370 wide; a window 400 high gives 170, raised to 232.
    const double h = unbounded(height) ? std::clamp(windowHeight - 230.0, 232.0, 430.0) : height;
    return std::max(0.0, std::min({w, h, 430.0}));
}

std::optional<int> ConnectionVisuals::poseDecodeWidth(double width, double height, double devicePixelRatio)
{
    if (unbounded(width) || unbounded(height) || width <= 0 || height <= 0)
        return std::nullopt;
    // The smaller factor fits the whole pose into the box. For 300 x 300 at ratio 2, f is 300 /
    // 1536, raw is 400 and rounded is 512.
    const double f = std::min(width / kPoseWidth, height / kPoseHeight);
    const double raw = std::ceil(f * kPoseWidth * devicePixelRatio);
    // The box was checked above, so this catches a ratio that is zero, negative or not a number.
    if (std::isnan(raw) || raw <= 0)
        return std::nullopt;
    // Steps of 128 keep the decode width the same through small size changes; the cap below avoids
    // decoding wider than kPoseWidth.
    const double rounded = std::ceil(raw / 128.0) * 128.0;
    return static_cast<int>(std::min(rounded, double(kPoseWidth)));
}

bool ConnectionVisuals::isWideControl(double width)
{
    // NaN needs its own test because it fails the comparison; infinity passes it.
    return std::isnan(width) || width >= kWideControl;
}

ConnectionVisuals::Badge ConnectionVisuals::latencyBadge(bool hasProgress, int total, int done, std::optional<int> best)
{
    // The first measured latency ends the spinner even while other probes are still running.
    // Without one, done 3 of 5 spins and 5 of 5 is NoSignal.
    if (!hasProgress || (!best && done < total))
        return Spinner;
    if (!best)
        return NoSignal;
    return *best > kLatencyLimitMs ? WeakSignal : GoodSignal;
}

QString ConnectionVisuals::stateName(const QString &status, bool busy) const
{
    return visualStateName(visualState(status, busy));
}

QColor ConnectionVisuals::colorOf(const QString &name) const
{
    return stateColor(stateFromName(name));
}

bool ConnectionVisuals::pulses(const QString &name) const
{
    const auto s = stateFromName(name);
    return s == LumvarenConnectionVisualState::connecting || s == LumvarenConnectionVisualState::disconnecting;
}

QString ConnectionVisuals::poseSource(const QString &name) const
{
    return poseBase() + QStringLiteral("assets/lumvaren/pose_") + visualStateName(stateFromName(name))
           + QStringLiteral(".svg");
}

QColor ConnectionVisuals::badgeColor(int badge) const
{
    switch (badge) {
    case NoSignal:
    case WeakSignal:
        return QColor(0xF4, 0x43, 0x36);
    case GoodSignal:
        return QColor(0x4C, 0xAF, 0x50);
    default:
        return QColor(0x9E, 0x9E, 0x9E);
    }
}

void ConnectionVisuals::setPoseBase(const QString &base)
{
    // poseSource appends to the base directly, so a base given here must end with a slash.
    poseBaseSlot() = base.isEmpty() ? QStringLiteral("qrc:/Lumvaren/Dashboard/") : base;
}

QString ConnectionVisuals::poseBase()
{
    return poseBaseSlot();
}

#include "moc_connectionvisuals.cpp"
