import QtQuick
import QtQuick.Window
import Lumvaren.L10n

// Twenty server zones, as the backend may name them, with their flags and
// names in each of the given languages: one column per language.
Window {
    id: window

    property var languages: ["en", "ar", "zh_SG", "th"]
    readonly property var zones: ["us", "UK", "Japan", "DE", "fr", "nl", "SG", "Hong Kong", "tw", "KR",
                                  "Turkey", "ae", "IN", "th", "VN", "au", "ca", "BR", "za", "se"]

    width: 1280
    height: 960
    visible: true
    color: "white"
    title: "Zone names"

    Row {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24

        Repeater {
            model: window.languages

            Column {
                id: column
                required property string modelData
                readonly property string tag: modelData.replace("_", "-")
                readonly property bool rightToLeft: ["ar", "fa", "ur"].indexOf(modelData) >= 0

                width: (window.width - 48 - 24 * (window.languages.length - 1)) / window.languages.length
                spacing: 6
                LayoutMirroring.enabled: rightToLeft
                LayoutMirroring.childrenInherit: true

                Text {
                    width: column.width
                    text: AppLocalizations.nativeLanguageName(column.modelData) + " (" + column.tag + ")"
                    font.pixelSize: 22
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                }

                Repeater {
                    model: window.zones

                    Row {
                        objectName: "zone-row"
                        required property string modelData
                        readonly property string zone: modelData
                        readonly property string flag: CountryNames.flag(zone)
                        readonly property string name: CountryNames.name(zone, column.tag)

                        spacing: 10
                        height: 36

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.flag
                            font.pixelSize: 26
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: column.width - 50
                            text: parent.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 20
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }
        }
    }
}
