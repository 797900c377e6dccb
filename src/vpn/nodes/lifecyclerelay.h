#pragma once

#include <QObject>

#include <functional>

// Relays the application's state changes to a callback: the slot is
// connected by name to the GUI application object's signal, so that the
// library that uses it needs no GUI.
class LifecycleRelay : public QObject
{
    Q_OBJECT
public:
    explicit LifecycleRelay(std::function<void(Qt::ApplicationState)> callback);

public slots:
    void onStateChanged(Qt::ApplicationState state);

private:
    std::function<void(Qt::ApplicationState)> m_callback;
};
