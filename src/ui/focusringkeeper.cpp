#include "focusringkeeper.h"

#include "pagelayout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>

#include <algorithm>

namespace {

// Moves one axis of a scrolling view so that the span [low, high] (in the
// view's own coordinates) shows with `room` around it, as far as the content
// allows. A span that already shows with its room stays where it is; one too
// long for the view shows its start, unless it already fills the view.
void scrollAxis(QQuickItem *view, qreal low, qreal high, qreal room, qreal extent, const char *position,
                const char *origin, const char *contentSize, const char *startMargin, const char *endMargin)
{
    if (low >= room && high + room <= extent)
        return;
    qreal delta = 0;
    if (high - low + 2 * room <= extent)
        delta = low < room ? low - room : high + room - extent;
    else if (low > 0 || high < extent)
        delta = low;
    if (delta == 0)
        return;
    const qreal first = view->property(origin).toReal() - view->property(startMargin).toReal();
    const qreal last = std::max(first, view->property(origin).toReal() + view->property(contentSize).toReal()
                                           + view->property(endMargin).toReal() - extent);
    const qreal now = view->property(position).toReal();
    const qreal wanted = std::clamp(now + delta, first, last);
    if (wanted != now)
        view->setProperty(position, wanted);
}

} // namespace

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
    bringIntoView(item);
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

void FocusRingKeeper::bringIntoView(QQuickItem *item)
{
    // The ring around the control, and a little air beyond it.
    constexpr qreal kRoom = PageLayout::kFocusRingGap + 5;
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        // Where the item is now: an inner view may just have moved it.
        const QRectF area = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
        scrollAxis(view, area.top(), area.bottom(), kRoom, view->height(), "contentY", "originY", "contentHeight",
                   "topMargin", "bottomMargin");
        scrollAxis(view, area.left(), area.right(), kRoom, view->width(), "contentX", "originX", "contentWidth",
                   "leftMargin", "rightMargin");
    }
}
