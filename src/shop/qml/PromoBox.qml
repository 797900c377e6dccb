import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumvaren.Ui
import Lumvaren.L10n
import Lumvaren.Shop

// The promo box under the method tiles: the code field with Apply, or the
// accepted code with its discount, Remove and the cashback line. The field
// keeps only A-Z and 0-9, upper case, at most 8; Enter applies like the
// button, never while a check runs.
Rectangle {
    id: box
    objectName: "promo-box"

    required property PaymentScreen flow
    readonly property bool applied: flow.appliedPromoCode.length > 0
    readonly property color green: AppTheme.dark ? "#81C784" : "#2E7D32"

    implicitHeight: column.implicitHeight + ResponsiveLayout.scaled(24)
    radius: ResponsiveLayout.scaledRadius(12)
    color: applied ? AppTheme.alpha("#4CAF50", 0.12) : AppTheme.alpha(AppTheme.onSurface, 0.04)
    border.width: 1
    border.color: applied ? AppTheme.alpha("#4CAF50", 0.6) : AppTheme.alpha(AppTheme.onSurface, 0.15)

    // Keyboard users land on Remove once their code is accepted.
    property bool keyboardCheck: false
    onAppliedChanged: {
        if (applied && keyboardCheck)
            removeButton.forceActiveFocus(Qt.TabFocusReason)
        keyboardCheck = false
    }

    function apply() {
        if (!flow.isApplyingPromo) {
            keyboardCheck = field.activeFocus || applyButton.activeFocus
            Haptics.tap()
            flow.pressApplyPromo()
        }
    }

    // The screen's field text is the truth (Remove and a retry clear it).
    Connections {
        target: box.flow
        function onViewChanged() {
            if (field.text !== box.flow.promoText)
                field.text = box.flow.promoText
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: ResponsiveLayout.scaled(12)
        spacing: ResponsiveLayout.scaled(8)

        RowLayout {
            spacing: ResponsiveLayout.scaled(6)
            AppIcon {
                glyph: AppIcons.tag
                size: ResponsiveLayout.scaledIcon(16)
                color: box.applied ? box.green : AppTheme.onSurfaceVariant
            }
            Text {
                text: AppLocalizations.promoCode
                textFormat: Text.PlainText
                font.pixelSize: ResponsiveLayout.bodyFont()
                font.bold: true
                color: AppTheme.onSurface
            }
        }

        // No code applied: the field and Apply.
        RowLayout {
            visible: !box.applied
            Layout.fillWidth: true
            spacing: ResponsiveLayout.scaled(8)
            TextField {
                id: field
                objectName: "promo-field"
                Layout.fillWidth: true
                text: box.flow.promoText
                placeholderText: box.flow.promoHint
                placeholderTextColor: AppTheme.alpha(AppTheme.onSurface, 0.35)
                inputMethodHints: Qt.ImhNoPredictiveText
                font.pixelSize: ResponsiveLayout.bodyFont()
                color: AppTheme.onSurface
                selectByMouse: true
                activeFocusOnTab: true
                Accessible.name: AppLocalizations.promoCode
                onTextEdited: {
                    const kept = box.flow.editPromo(text)
                    if (text !== kept) {
                        text = kept
                        cursorPosition = kept.length
                    }
                }
                Keys.onReturnPressed: box.apply()
                Keys.onEnterPressed: box.apply()
                background: Rectangle {
                    implicitHeight: ResponsiveLayout.scaled(44)
                    radius: ResponsiveLayout.scaledRadius(8)
                    color: AppTheme.surface
                    border.width: field.activeFocus ? 2 : 1
                    border.color: box.flow.promoError.length > 0 ? AppTheme.error
                                  : field.activeFocus ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.3)
                    FocusRing { visible: field.activeFocus }
                }
            }
            Button {
                id: applyButton
                objectName: "promo-apply"
                enabled: !box.flow.isApplyingPromo
                implicitHeight: ResponsiveLayout.scaled(44)
                implicitWidth: Math.max(ResponsiveLayout.scaled(84), applyLabel.implicitWidth + ResponsiveLayout.scaled(24))
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.apply
                onClicked: box.apply()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: ResponsiveLayout.scaledRadius(8)
                    color: applyButton.enabled ? AppTheme.primary : AppTheme.alpha(AppTheme.onSurface, 0.12)
                    FocusRing { visible: applyButton.visualFocus }
                }
                contentItem: Item {
                    LoadingSpinner {
                        objectName: "promo-checking"
                        anchors.centerIn: parent
                        visible: box.flow.isApplyingPromo
                        size: 16
                    }
                    Text {
                        id: applyLabel
                        anchors.fill: parent
                        visible: !box.flow.isApplyingPromo
                        text: AppLocalizations.apply
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.bold: true
                        font.pixelSize: ResponsiveLayout.bodyFont()
                        color: AppTheme.onPrimary
                    }
                }
            }
        }
        PlainText {
            objectName: "promo-error"
            visible: !box.applied && text.length > 0
            Layout.fillWidth: true
            text: box.flow.promoError
            color: AppTheme.error
            font.pixelSize: ResponsiveLayout.smallFont()
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }

        // A code applied: what it gives, and Remove. Anchored rather than
        // laid out, so the wrapped text is measured at its real width.
        Item {
            visible: box.applied
            Layout.fillWidth: true
            implicitHeight: Math.max(appliedText.implicitHeight, removeButton.implicitHeight)
            PlainText {
                id: appliedText
                objectName: "promo-applied"
                anchors.left: parent.left
                anchors.right: removeButton.left
                anchors.rightMargin: ResponsiveLayout.scaled(8)
                anchors.verticalCenter: parent.verticalCenter
                text: box.flow.promoAppliedText
                color: box.green
                font.bold: true
                wrapMode: Text.WordWrap
                elide: Text.ElideNone
            }
            Button {
                id: removeButton
                objectName: "promo-remove"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                topPadding: 0
                bottomPadding: 0
                leftPadding: ResponsiveLayout.scaled(10)
                rightPadding: ResponsiveLayout.scaled(10)
                focusPolicy: Qt.StrongFocus
                Accessible.name: AppLocalizations.remove
                implicitHeight: ResponsiveLayout.scaled(36)
                onClicked: {
                    Haptics.tap()
                    box.flow.removePromoCode()
                    field.forceActiveFocus(Qt.TabFocusReason)
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: ResponsiveLayout.scaledRadius(8)
                    color: removeButton.down ? AppTheme.alpha(AppTheme.onSurface, 0.08) : "transparent"
                    FocusRing { visible: removeButton.visualFocus }
                }
                contentItem: Text {
                    text: AppLocalizations.remove
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: ResponsiveLayout.bodyFont()
                    color: AppTheme.primary
                }
            }
        }
        PlainText {
            objectName: "promo-credited"
            visible: box.applied && text.length > 0
            Layout.fillWidth: true
            text: box.flow.promoCreditedText
            color: AppTheme.onSurfaceVariant
            font.pixelSize: ResponsiveLayout.smallFont()
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
}
