#pragma once

#include <QObject>

class QQuickItem;

// Keeps the focus ring where a keyboard user expects it. A control shows its
// ring only when it got focus for a keyboard reason (Tab, Backtab, a
// shortcut), but much of a keyboard user's focus moves come with other
// reasons: a closing popup (a sheet, a dialog) hands focus back to the
// control that opened it with the popup's reason, a list moves focus to the
// next row on an arrow key, and a sheet or page puts focus on its first
// control from code. As browsers do for a visible focus, the keeper looks at
// the last input: when it came from the keyboard, a control that gets focus
// for one of those reasons gets the keyboard's reason, and its ring. After a
// mouse or touch press nothing changes.
// A control the keyboard moves focus to is also scrolled into view, in every
// scrolling page, list or row that holds it: Qt Quick leaves a control that
// Tab reaches below the fold out of sight.
class FocusRingKeeper : public QObject
{
    Q_OBJECT
public:
    // Watches the application's input and focus; once is enough.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusRingKeeper(QObject *parent) : QObject(parent) {}
    void focusMoved(QObject *now);
    static void bringIntoView(QQuickItem *item);

    bool m_keyboardLast = false;
};
