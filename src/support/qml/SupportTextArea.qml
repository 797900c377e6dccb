import QtQuick
import QtQuick.Controls.Basic
import Lumvaren.Ui

// A multi-line field that takes at most `maximumLength` characters (a text
// area has no limit of its own), without border, on the page's box.
TextArea {
    id: area
    property int maximumLength: 1000

    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    color: AppTheme.onSurface
    placeholderTextColor: AppTheme.alpha(AppTheme.onSurface, 0.45)
    selectByMouse: true
    background: null
    leftPadding: 0
    rightPadding: 0
    onTextChanged: {
        if (length > maximumLength) {
            const at = Math.min(cursorPosition, maximumLength)
            text = text.substring(0, maximumLength)
            cursorPosition = at
        }
    }
}
