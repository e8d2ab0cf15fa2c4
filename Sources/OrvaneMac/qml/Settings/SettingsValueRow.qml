import QtQuick
import QtQuick.Layouts
import Orvane

// A row with a label and its value at the trailing side.
SettingsRow {
    property alias label: name.text
    property alias value: number.text
    // Read as one label, the caption with its value.
    Accessible.role: Accessible.StaticText
    Accessible.name: name.text + ": " + number.text

    RowLayout {
        Layout.fillWidth: true
        spacing: FormStyle.rowGap
        Text {
            id: name
            objectName: "label"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: FormStyle.look.bodyFont
            color: FormStyle.look.primaryText
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        Text {
            id: number
            objectName: "value"
            textFormat: Text.PlainText
            font: FormStyle.look.bodyFont
            color: FormStyle.look.secondaryText
            Accessible.ignored: true
        }
    }
}
