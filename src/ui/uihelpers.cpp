/*
 * Helpers for QML without state of their own, reached through one process-wide object. They read
 * and clear objects by property and method name, so they need no knowledge of the concrete type,
 * and they answer questions about the platform and the test environment.
 */
#include "uihelpers.h"

#include <QMetaProperty>

UiHelpers *UiHelpers::instance()
{
    static UiHelpers *helpers = [] {
        auto *h = new UiHelpers(nullptr);
        QQmlEngine::setObjectOwnership(h, QQmlEngine::CppOwnership);
        return h;
    }();
    return helpers;
}

QVariant UiHelpers::usernameOf(const QObject *state)
{
    if (!state)
        return {};
    const QVariant value = state->property("username");
    // A missing property reads as an invalid QVariant and ends here too. Nothing is converted: a
    // number 42 gives undefined, not "42".
    if (value.typeId() != QMetaType::QString)
        return {};
    const QString name = value.toString();
    return name.isEmpty() ? QVariant() : QVariant(name);
}

void UiHelpers::clearTextField(QObject *field)
{
    if (!field)
        return;
    // TextInput / TextField / TextEdit: clear() also drops the selection and
    // any pre-edit text of an input method.
    if (!QMetaObject::invokeMethod(field, "clear"))
        field->setProperty("text", QString());
}

bool UiHelpers::isApplePlatform()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

bool UiHelpers::isNotUnderTest()
{
    // Only the variable's presence counts, so one set to an empty value also means a test.
    return !qEnvironmentVariableIsSet(TestEnvironmentVariable);
}

#include "moc_uihelpers.cpp"
