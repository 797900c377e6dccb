#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class ApiProvider;
class SettingsProvider;

// What a feature's screens reach outside themselves: the app-wide state
// holders and the router. Each feature keeps one for the application
// (set at start-up) that every screen copies when made; tests hand screens
// their own.
struct ScreenEnvironment
{
    QPointer<ApiProvider> api;
    QPointer<SettingsProvider> settings;
    // Replaces the location ("/dashboard").
    std::function<void(const QString &)> go;
    // Puts a page on top ("/register").
    std::function<void(const QString &)> push;
    // Leaves the top page with a result; false when no page lies below.
    std::function<bool(const QVariant &)> pop;
    std::function<bool()> canPop;

    void goTo(const QString &path) const;
    void pushPage(const QString &path) const;
    bool popWith(const QVariant &result) const;
    bool canPopPage() const;
};
