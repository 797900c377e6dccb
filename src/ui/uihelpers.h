#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Small helpers that screens of every area share.
class UiHelpers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // Set by the test runner for every test process.
    static constexpr const char *TestEnvironmentVariable = "LUMVAREN_TEST_DATA";

    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit UiHelpers(QObject *parent) : QObject(parent) {}
    static UiHelpers *instance();
    static UiHelpers *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // The non-empty `username` property of an app-wide state object, or an
    // invalid QVariant (undefined in QML) when it has none or it is empty.
    Q_INVOKABLE static QVariant usernameOf(const QObject *state);
    // Empties a text field: no text, no selection, no pre-edit text.
    Q_INVOKABLE static void clearTextField(QObject *field);
    Q_INVOKABLE static bool isApplePlatform();
    // False inside the project's automated tests.
    Q_INVOKABLE static bool isNotUnderTest();
};
