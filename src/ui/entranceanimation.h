#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class Timer;

// The short entrance screens bring their content in with: a fade, a small
// upward slide and, on some, a slightly overshooting zoom, all driven by one
// run of `duration`. A screen starts it once from its set-up
// (initEntrance / initEntranceSlow / initEntranceScaled) and binds its
// content's opacity, offset and scale to fade, slide and scale.
class EntranceAnimation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// Length of the run in milliseconds (500, or 800 for the slow variant).
    Q_PROPERTY(int duration READ durationMs NOTIFY durationChanged)
    /// Fraction of the run done, 0..1.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    /// Opacity, 0 -> 1 over the first 60 % of the run.
    Q_PROPERTY(double fade READ fade NOTIFY progressChanged)
    /// Vertical offset as a fraction of the content's height, 0.2 -> 0,
    /// between 20 % and 80 % of the run.
    Q_PROPERTY(double slide READ slide NOTIFY progressChanged)
    /// Zoom, 0.8 -> 1.0 with a slight overshoot.
    Q_PROPERTY(double scale READ scale NOTIFY progressChanged)
    /// The run is under way.
    Q_PROPERTY(bool running READ isRunning NOTIFY progressChanged)
public:
    static constexpr std::chrono::milliseconds kDuration{500};
    static constexpr std::chrono::milliseconds kSlowDuration{800};

    explicit EntranceAnimation(QObject *parent = nullptr);

    Q_INVOKABLE void initEntrance() { start(kDuration); }
    Q_INVOKABLE void initEntranceSlow() { start(kSlowDuration); }
    // The account screens' copy of the 500 ms entrance.
    Q_INVOKABLE void initEntranceScaled() { start(kDuration); }

    int durationMs() const { return int(m_duration.count()); }
    double progress() const;
    bool isRunning() const { return m_running && progress() < 1.0; }
    double fade() const { return fadeAt(progress()); }
    double slide() const { return slideAt(progress()); }
    double scale() const { return scaleAt(progress()); }

    static double fadeAt(double t);
    static double slideAt(double t);
    static double scaleAt(double t);

    // Curves for a screen's further animations of its own (t in 0..1).
    Q_INVOKABLE static double easeInOut(double t); // cubic 0.42, 0, 0.58, 1
    Q_INVOKABLE static double easeOut(double t);   // cubic 0, 0, 0.58, 1
    Q_INVOKABLE static double easeOutCubic(double t); // cubic 0.215, 0.61, 0.355, 1
    Q_INVOKABLE static double easeOutBack(double t);  // cubic 0.175, 0.885, 0.32, 1.275

signals:
    void durationChanged();
    void progressChanged();

private:
    void start(std::chrono::milliseconds duration);
    void tick();

    std::chrono::milliseconds m_duration{kDuration};
    std::chrono::milliseconds m_startedAt{0};
    bool m_running = false;
    bool m_finished = false;
    Timer *m_ticker = nullptr;
};
