/*
 * Holds a code digit by digit in kLength boxes and decides which box has the focus. Typing,
 * pasting and erasing change m_digits, move the focus and then emit codeChanged(); completed()
 * follows only when the input reached the last box and the code has its full length.
 */
#include "codeinputboxes.h"

#include "haptics.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QString digitsOf(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

} // namespace

CodeInputBoxes::CodeInputBoxes(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < kLength; ++i)
        m_digits.append(QString());
}

void CodeInputBoxes::moveFocus(int box)
{
    box = qBound(0, box, kLength - 1);
    if (box != m_focus) {
        m_focus = box;
        emit focusIndexChanged();
    }
    // Sent even if the index is unchanged, so that a field that lost the focus can take it back.
    emit focusRequested(box);
}

void CodeInputBoxes::setFocusIndex(int box)
{
    // Unlike moveFocus(), this only records the box and requests no focus.
    box = qBound(0, box, kLength - 1);
    if (box != m_focus) {
        m_focus = box;
        emit focusIndexChanged();
    }
}

void CodeInputBoxes::input(int box, const QString &text)
{
    if (box < 0 || box >= kLength)
        return;
    const QString digits = digitsOf(text);
    if (digits.isEmpty())
        return;
    // The raw text decides, not its digits: "7" is typed, while "12" and "7 " count as a paste.
    if (text.size() > 1) {
        applyPaste(box, digits);
        return;
    }
    Haptics::instance()->tap();
    m_digits[box] = digits;
    if (box < kLength - 1)
        moveFocus(box + 1);
    const QString now = code();
    emit codeChanged(now);
    if (box == kLength - 1 && now.size() == kLength)
        emit completed(now);
}

void CodeInputBoxes::pasteFromClipboard(int box)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    const QString digits = digitsOf(text);
    if (!digits.isEmpty() && box >= 0 && box < kLength)
        applyPaste(box, digits);
}

void CodeInputBoxes::applyPaste(int from, const QString &digits)
{
    Haptics::instance()->tap();
    // A whole code goes in from the first box wherever it was pasted.
    const bool whole = digits.size() >= kLength;
    // With six boxes, "12" pasted at box 3 fills 3 and 4 and moves to 5; "1234" there fills 3 to 5
    // and drops the 4.
    const int start = whole ? 0 : qBound(0, from, kLength - 1);
    int filled = 0;
    for (int j = start; j < kLength && filled < digits.size(); ++j, ++filled)
        m_digits[j] = digits.at(filled);
    const int end = start + filled;
    moveFocus(end >= kLength ? kLength - 1 : end);
    const QString now = code();
    emit codeChanged(now);
    if (end >= kLength && now.size() == kLength)
        emit completed(now);
}

void CodeInputBoxes::erase(int box)
{
    if (box < 0 || box >= kLength || m_digits.at(box).isEmpty())
        return;
    Haptics::instance()->tap();
    m_digits[box].clear();
    moveFocus(box > 0 ? box - 1 : 0);
    emit codeChanged(code());
}

void CodeInputBoxes::submit(int box)
{
    if (box >= 0 && box < kLength - 1)
        moveFocus(box + 1);
}

void CodeInputBoxes::clear()
{
    bool any = false;
    for (QString &d : m_digits) {
        any = any || !d.isEmpty();
        d.clear();
    }
    // Clearing empty boxes reports no change, but the focus still returns to the first.
    if (any)
        emit codeChanged(QString());
    moveFocus(0);
}

void CodeInputBoxes::focusFirst()
{
    moveFocus(0);
}

#include "moc_codeinputboxes.cpp"
