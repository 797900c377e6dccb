#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Watches the pointer events that reach its children (and itself) without
// taking them, and reports them in its own coordinates: the listener a
// pull-to-refresh view puts around its content so the content keeps its own
// scrolling and taps.
class PointerListener : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PointerListener(QQuickItem *parent = nullptr);

signals:
    void pointerDown(int pointer, double x, double y);
    void pointerMove(int pointer, double x, double y);
    void pointerUp(int pointer);
    void pointerCancel(int pointer);

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;

private:
    void report(QEvent *event);
    const QEvent *m_lastEvent = nullptr; // one event can reach both the filter and the handler
    quint64 m_lastTimestamp = 0;
    int m_lastType = 0;
};
