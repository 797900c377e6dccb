#pragma once

#include <QObject>

// Keeps the focus ring where a keyboard user expects it around popups.
// When a popup (a sheet, a dialog) closes, Qt hands focus back to the control
// that had it with the popup's reason, and a control shows its ring only for
// a keyboard reason: after Escape, the user would lose sight of where focus
// went. As browsers do for a visible focus, the keeper looks at the last
// input: when it came from the keyboard, a control that gets focus from a
// popup gets the keyboard's reason, and its ring. After a mouse or touch
// press nothing changes.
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

    bool m_keyboardLast = false;
};
