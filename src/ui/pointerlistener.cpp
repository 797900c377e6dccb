/*
 * Turns mouse and touch input on an item and its children into pointerDown, pointerMove, pointerUp
 * and pointerCancel signals. Events arrive through the child filter or through the item's own
 * handlers, and both paths lead to report(), which drops repeats, maps positions into the item's
 * coordinates and emits one signal per changed point.
 */
#include "pointerlistener.h"

#include <QPointerEvent>

PointerListener::PointerListener(QQuickItem *parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
}

bool PointerListener::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item)
    report(event);
    return false; // the child still gets the event
}

void PointerListener::mousePressEvent(QMouseEvent *event)
{
    report(event);
    event->accept(); // nobody below took it: follow the drag ourselves
}

void PointerListener::mouseMoveEvent(QMouseEvent *event)
{
    report(event);
}

void PointerListener::mouseReleaseEvent(QMouseEvent *event)
{
    report(event);
}

// Losing the mouse grab ends the drag without a release. The id 0 is the one report() gives the
// mouse, so the cancel matches the earlier down.
void PointerListener::mouseUngrabEvent()
{
    emit pointerCancel(0);
}

void PointerListener::touchEvent(QTouchEvent *event)
{
    report(event);
    event->accept();
}

void PointerListener::report(QEvent *event)
{
    if (!event->isPointerEvent())
        return;
    auto *pe = static_cast<QPointerEvent *>(event);
    // An event refused by a child travels on to us: report it once.
    if (pe == m_lastEvent && pe->timestamp() == m_lastTimestamp && int(pe->type()) == m_lastType)
        return;
    // The pointer is kept for comparison and not dereferenced later; timestamp and type tell a new
    // event at a reused address from the old one.
    m_lastEvent = pe;
    m_lastTimestamp = pe->timestamp();
    m_lastType = int(pe->type());

    if (event->type() == QEvent::TouchCancel) {
        for (const QEventPoint &p : pe->points())
            emit pointerCancel(p.id());
        return;
    }
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
        || event->type() == QEvent::MouseButtonRelease;
    const bool touch = event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate
        || event->type() == QEvent::TouchEnd;
    if (!mouse && !touch)
        return;
    for (const QEventPoint &p : pe->points()) {
        const QPointF pos = mapFromScene(p.scenePosition());
        const int id = mouse ? 0 : p.id();
        switch (p.state()) {
        case QEventPoint::Pressed:
            emit pointerDown(id, pos.x(), pos.y());
            break;
        case QEventPoint::Updated:
            emit pointerMove(id, pos.x(), pos.y());
            break;
        case QEventPoint::Released:
            emit pointerUp(id);
            break;
        // A stationary point ends here, so a finger held still while another moves reports
        // nothing.
        default:
            break;
        }
    }
}

#include "moc_pointerlistener.cpp"
