/*
 * Loads QML sheet and dialog files by name and shows them as popups over the window that holds a
 * context object. Calls run down through layers: showInfoSheet() picks the body, button and icon
 * for showActionSheet(), which packs them into the properties of a frame component for
 * showAppModalSheet(), and open() creates and opens the popup. The session-expired dialog goes to
 * open() directly. Loaded components are kept per engine and file in one process-wide object, so
 * showing a sheet again skips the load.
 */
#include "sheets.h"

#include "appicons.h"
#include "metrics/responsivelayout.h"
#include "logcategories.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// component() appends the bare file name to this, so the trailing slash has to stay.
const QString kBase = QStringLiteral("qrc:/Lumvaren/Ui/qml/");

} // namespace

Sheets *Sheets::instance()
{
    static Sheets *sheets = [] {
        auto *s = new Sheets(nullptr);
        // Without this an engine that receives the object through create() could delete it, and
        // instance() would go on returning a dangling pointer.
        QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
        return s;
    }();
    return sheets;
}

QQmlComponent *Sheets::component(QQmlEngine *engine, const QString &file)
{
    const auto key = qMakePair(engine, file);
    // A new key gets a null slot. The QPointer also turns null when the component dies with its
    // engine, so a later engine at the same address loads afresh instead of finding a stale
    // pointer.
    QPointer<QQmlComponent> &slot = m_components[key];
    if (!slot) {
        slot = new QQmlComponent(engine, QUrl(kBase + file), QQmlComponent::PreferSynchronous, engine);
        // A component that failed to load stays in the slot: the error is logged once, and later
        // calls get the same component back, which open() turns away through isReady().
        if (slot->isError())
            qCWarning(lcUi).noquote() << "[Sheets]" << slot->errorString();
    }
    return slot;
}

QObject *Sheets::open(QObject *context, const QString &file, QVariantMap properties)
{
    QQuickWindow *window = ResponsiveMath::instance()->windowOf(context);
    QQmlEngine *engine = qmlEngine(context);
    if (!window || !engine) {
        qCWarning(lcUi).noquote() << "[Sheets] no window to show" << file << "in";
        return nullptr;
    }
    QQuickItem *host = window->contentItem();
    QQmlComponent *c = component(engine, file);
    if (!c || !c->isReady())
        return nullptr;
    // Set as initial properties, so both are in place before the popup's creation completes.
    // insert() replaces a caller's entry of the same name, and `page` is null when the context is
    // not a QQuickItem.
    properties.insert(QStringLiteral("parent"), QVariant::fromValue(host));
    // Popups live over the window's content, outside the page: they follow
    // the page's mirroring through `page`.
    properties.insert(QStringLiteral("page"), QVariant::fromValue(qobject_cast<QQuickItem *>(context)));
    QObject *popup = c->createWithInitialProperties(properties, qmlContext(context));
    if (!popup) {
        qCWarning(lcUi).noquote() << "[Sheets]" << c->errorString();
        return nullptr;
    }
    // As a child of the window's content the popup is also deleted with the window if it is never
    // closed.
    popup->setParent(host);
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    // Closed popups go away; `finished` has been raised by then.
    connect(popup, SIGNAL(closed()), popup, SLOT(deleteLater()));
    // Called by name because only a QObject is known here. It comes after closed() is connected,
    // so a popup that closes at once is still deleted.
    QMetaObject::invokeMethod(popup, "open");
    return popup;
}

QObject *Sheets::showAppModalSheet(QQmlComponent *builder, QObject *context, const QVariantMap &options)
{
    // A default applies only where the key is absent, and keys other than these three are not
    // passed on.
    return open(context, QStringLiteral("AppModalSheet.qml"),
                {{"contentComponent", QVariant::fromValue(builder)},
                 {"isDismissible", options.value("isDismissible", true)},
                 {"enableDrag", options.value("enableDrag", true)},
                 {"contentProperties", options.value("contentProperties", QVariantMap())}});
}

QObject *Sheets::showActionSheet(QQmlComponent *body, QObject *context, QQmlComponent *action, const QVariant &icon,
                                 const QString &title, const QVariantMap &options)
{
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return nullptr;
    QVariantMap frame{{"title", title},
                      {"icon", icon},
                      {"body", QVariant::fromValue(body)},
                      {"action", QVariant::fromValue(action)},
                      {"bodyProperties", options.value("bodyProperties", QVariantMap())},
                      {"actionProperties", options.value("actionProperties", QVariantMap())}};
    // Added only when given, so that otherwise the frame's own value stands.
    if (options.contains("accentColor"))
        frame.insert("accentColor", options.value("accentColor"));
    if (options.contains("fitContent"))
        frame.insert("fitContent", options.value("fitContent").toBool());
    // Only the frame's properties are passed, so the sheet takes the defaults: dismissible and
    // draggable.
    return showAppModalSheet(component(engine, QStringLiteral("AppSheetFrame.qml")), context,
                             {{"contentProperties", frame}});
}

QObject *Sheets::showInfoSheet(QObject *context, const QString &message, const QString &title,
                               const QString &closeLabel)
{
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        return nullptr;
    // Without a label of its own the button reads the catalogue's "close",
    // and follows a language switch while the sheet is open.
    QVariantMap actionProperties;
    if (!closeLabel.isEmpty())
        actionProperties.insert(QStringLiteral("label"), closeLabel);
    return showActionSheet(component(engine, QStringLiteral("SheetScrollBody.qml")), context,
                           component(engine, QStringLiteral("SheetCloseButton.qml")),
                           QVariant::fromValue(AppIcons::instance()->info()), title,
                           {{"bodyProperties", QVariantMap{{"text", message}}}, {"actionProperties", actionProperties}});
}

QObject *Sheets::showSessionExpiredDialog(QObject *context, bool showSecondary, const QJSValue &onSecondary,
                                          const QJSValue &onConfirm, const QJSValue &onDismiss,
                                          const QVariantMap &texts)
{
    QVariantMap properties = texts;
    // Inserted after the texts were copied, so these four win over entries of the same name in
    // `texts`.
    properties.insert("showSecondary", showSecondary);
    properties.insert("onSecondary", QVariant::fromValue(onSecondary));
    properties.insert("onConfirm", QVariant::fromValue(onConfirm));
    properties.insert("onDismiss", QVariant::fromValue(onDismiss));
    return open(context, QStringLiteral("SessionExpiredDialog.qml"), properties);
}

#include "moc_sheets.cpp"
