#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The platform's haptic feedback. Desktop platforms have none, so the calls
// only announce themselves (tests listen to `feedback`).
class Haptics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum class Kind { tap, warning, error };
    Q_ENUM(Kind)

    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit Haptics(QObject *parent) : QObject(parent) {}
    static Haptics *instance();
    static Haptics *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // The feedback tappable components give, and success and info messages.
    Q_INVOKABLE void tap() { emit feedback(Kind::tap); }
    Q_INVOKABLE void warning() { emit feedback(Kind::warning); }
    Q_INVOKABLE void error() { emit feedback(Kind::error); }

signals:
    void feedback(Haptics::Kind kind);
};
