#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The state of the six one-digit boxes of a verification code: which digit
// each box holds and which box has the focus. A digit typed into a box
// replaces what it held and moves the focus on; a paste of several
// characters spreads its digits from the receiving box, or from the first
// box when it holds a whole code; deleting a digit steps back. Every change
// reports the whole code; a code that becomes complete at the last box, or by
// a whole-code paste, is reported as completed once.
class CodeInputBoxes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The boxes' digits, one text per box ("" for an empty box).
    Q_PROPERTY(QStringList digits READ digits NOTIFY codeChanged)
    /// The digits joined in box order.
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    /// The box that should hold the keyboard focus.
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY focusIndexChanged)
    Q_PROPERTY(int length READ length CONSTANT)
public:
    static constexpr int kLength = 6;

    explicit CodeInputBoxes(QObject *parent = nullptr);

    QStringList digits() const { return m_digits; }
    QString code() const { return m_digits.join(QString()); }
    int focusIndex() const { return m_focus; }
    int length() const { return kLength; }

    // Text that arrived in `box` (typed or pasted); characters other than
    // the digits 0 to 9 are dropped.
    Q_INVOKABLE void input(int box, const QString &text);
    // Backspace or Delete in `box`.
    Q_INVOKABLE void erase(int box);
    // Enter in `box`: on to the next box.
    Q_INVOKABLE void submit(int box);
    // The view moved the focus to `box` (a click or Tab).
    Q_INVOKABLE void setFocusIndex(int box);
    // The clipboard's text pasted into `box`.
    Q_INVOKABLE void pasteFromClipboard(int box);
    // Spreads `digits` from `from`, as a paste does.
    void applyPaste(int from, const QString &digits);
    // Every box empty, the focus on the first.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void focusFirst();

signals:
    void codeChanged(const QString &code);
    void completed(const QString &code);
    void focusIndexChanged();
    // The view should move the keyboard focus to focusIndex (also when it
    // did not change).
    void focusRequested(int box);

private:
    void moveFocus(int box);

    QStringList m_digits;
    int m_focus = 0;
};
