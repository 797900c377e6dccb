#pragma once

#include "apiprovider.h"
#include "settingsprovider.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

// What the account screens reach outside themselves: the app-wide state
// holders and the router. The application installs its own with setApp();
// every screen made afterwards starts with a copy, which tests replace.
struct AccountEnvironment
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

    static void setApp(AccountEnvironment environment);
    static AccountEnvironment app();

    void goTo(const QString &path) const;
    void pushPage(const QString &path) const;
    bool popWith(const QVariant &result) const;
    bool canPopPage() const;
};
