#include "focusringkeeper.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

void FocusRingKeeper::install()
{
    static QPointer<FocusRingKeeper> keeper;
    if (keeper || !qGuiApp)
        return;
    keeper = new FocusRingKeeper(qGuiApp);
    // On the application, not on the windows: while a modal popup is open,
    // Qt Quick takes the press that dismisses it before a window's own
    // filters see it.
    qGuiApp->installEventFilter(keeper);
    connect(qGuiApp, &QGuiApplication::focusObjectChanged, keeper, &FocusRingKeeper::focusMoved);
}

bool FocusRingKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_keyboardLast = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        m_keyboardLast = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRingKeeper::focusMoved(QObject *now)
{
    if (!m_keyboardLast)
        return;
    auto *item = qobject_cast<QQuickItem *>(now);
    if (!item)
        return;
    // Controls (and the text fields) keep why they last got focus; their
    // visual focus follows it. Focus handed back by a popup, moved by a list
    // on an arrow key or set by a screen's own code after a key press is the
    // keyboard's doing; a click or the window's activation is left alone.
    const QVariant reason = item->property("focusReason");
    if (!reason.isValid())
        return;
    switch (reason.toInt()) {
    case Qt::PopupFocusReason:
    case Qt::OtherFocusReason:
        item->setProperty("focusReason", int(Qt::TabFocusReason));
        break;
    default:
        break;
    }
}
