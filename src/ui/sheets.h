#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQuickItem;

// Opens the app's modal sheets and the session-expired dialog over the window
// that holds `context`. Each returns the opened popup (null when the context
// is not in a window); its `finished` signal carries the result, and the
// popup deletes itself once closed.
class Sheets : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // No default constructor: QML then takes the process-wide instance from
    // create() instead of making one of its own.
    explicit Sheets(QObject *parent) : QObject(parent) {}
    static Sheets *instance();
    static Sheets *create(QQmlEngine *, QJSEngine *) { return instance(); }

    // A sheet whose content `builder` makes. options: isDismissible (true),
    // enableDrag (true), contentProperties (set on the built content).
    Q_INVOKABLE QObject *showAppModalSheet(QQmlComponent *builder, QObject *context,
                                           const QVariantMap &options = {});
    // A sheet in the shared frame: icon and title above `body`, the `action`
    // button below. options: accentColor, bodyProperties, actionProperties,
    // fitContent (only as tall as its parts).
    Q_INVOKABLE QObject *showActionSheet(QQmlComponent *body, QObject *context, QQmlComponent *action,
                                         const QVariant &icon, const QString &title,
                                         const QVariantMap &options = {});
    // `message` scrolling in the frame, with a primary button labelled
    // `closeLabel` (the catalogue's "Close" when empty) that closes the sheet.
    Q_INVOKABLE QObject *showInfoSheet(QObject *context, const QString &message, const QString &title,
                                       const QString &closeLabel = QString());
    // texts: titleText, messageText, reasonText, loginAgainText, cancelText
    // (the catalogue's entries when left out).
    Q_INVOKABLE QObject *showSessionExpiredDialog(QObject *context, bool showSecondary, const QJSValue &onSecondary,
                                                  const QJSValue &onConfirm, const QJSValue &onDismiss,
                                                  const QVariantMap &texts = {});

private:
    QQmlComponent *component(QQmlEngine *engine, const QString &file);
    QObject *open(QObject *context, const QString &file, QVariantMap properties);

    QHash<QPair<QQmlEngine *, QString>, QPointer<QQmlComponent>> m_components;
};
