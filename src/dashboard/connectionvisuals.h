#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The picture state of the connection area, from the tunnel status text and
// a busy flag.
enum class LumvarenConnectionVisualState { disconnected, connecting, connected, disconnecting };

// "connected" and so on: the value's name, as used in element keys.
QString visualStateName(LumvarenConnectionVisualState state);
// "LumvarenConnectionVisualState.connected" and so on.
QString toString(LumvarenConnectionVisualState state);

// What the views of the connection area compute from their inputs: the
// visual state, the state colours, the orb's size, the pose image and the
// width it is decoded at, the layout switch and the latency badge.
class ConnectionVisuals : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Layout switch of the connection control and title switch of the page.
    static constexpr double kWideControl = 660;
    static constexpr double kWideTitle = 820;
    static constexpr int kPoseWidth = 1024;
    static constexpr int kPoseHeight = 1536;
    static constexpr int kLatencyLimitMs = 2000;

    enum Badge { Spinner, NoSignal, WeakSignal, GoodSignal };
    Q_ENUM(Badge)

    using QObject::QObject;

    static LumvarenConnectionVisualState visualState(const QString &status, bool busy);
    static QColor stateColor(LumvarenConnectionVisualState state);
    // The orb's diameter: the least of the given width (the window's when
    // unbounded), the given height (when unbounded: the window height less
    // 230, kept within 232 and 430) and 430. Unbounded is infinite or not
    // a number.
    static double orbDiameter(double width, double height, double windowWidth, double windowHeight);
    // The width the pose image is decoded at for a box of width x height, or
    // none for a full decode.
    static std::optional<int> poseDecodeWidth(double width, double height, double devicePixelRatio);
    static bool isWideControl(double width);
    static Badge latencyBadge(bool hasProgress, int total, int done, std::optional<int> best);

    // QML forms. States are passed as their names.
    Q_INVOKABLE QString stateName(const QString &status, bool busy) const;
    Q_INVOKABLE QColor colorOf(const QString &stateName) const;
    Q_INVOKABLE bool pulses(const QString &stateName) const;
    Q_INVOKABLE QString poseSource(const QString &stateName) const;
    Q_INVOKABLE double diameter(double width, double height, double windowWidth, double windowHeight) const
    {
        return orbDiameter(width, height, windowWidth, windowHeight);
    }
    // 0 for a full decode.
    Q_INVOKABLE int decodeWidth(double width, double height, double devicePixelRatio) const
    {
        return poseDecodeWidth(width, height, devicePixelRatio).value_or(0);
    }
    Q_INVOKABLE bool wideControl(double width) const { return isWideControl(width); }
    Q_INVOKABLE bool wideTitle(double windowWidth) const { return !(windowWidth < kWideTitle); }
    // best < 0: none yet.
    Q_INVOKABLE int badge(bool hasProgress, int total, int done, int best) const
    {
        return latencyBadge(hasProgress, total, done, best < 0 ? std::nullopt : std::optional<int>(best));
    }
    Q_INVOKABLE QColor badgeColor(int badge) const;

    // Where the pose images are looked up ("qrc:/Lumvaren/Dashboard/" by
    // default); tests point it elsewhere to take one away.
    static void setPoseBase(const QString &base);
    static QString poseBase();
};
