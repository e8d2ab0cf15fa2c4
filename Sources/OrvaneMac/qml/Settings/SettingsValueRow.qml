import QtQuick
import QtQuick.Layouts
import Orvane

// A row with a label and its value at the trailing side.
SettingsRow {
    property alias label: name.text
    property alias value: number.text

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
        }
        Text {
            id: number
            objectName: "value"
            textFormat: Text.PlainText
            font: FormStyle.look.bodyFont
            color: FormStyle.look.secondaryText
        }
    }
}
