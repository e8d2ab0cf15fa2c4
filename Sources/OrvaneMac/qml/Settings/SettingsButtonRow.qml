import QtQuick
import QtQuick.Layouts
import Orvane

// A row whose control is a button at the trailing side, with the row's text
// or note beside it (what the row holds) filling the rest. The note is the
// button's description for a screen reader.
SettingsRow {
    id: row
    default property alias beside: text.data
    property alias buttonName: button.objectName
    property alias buttonText: button.text
    property alias buttonEnabled: button.enabled
    property alias buttonVisible: button.visible
    property string description
    signal clicked()

    RowLayout {
        Layout.fillWidth: true
        spacing: FormStyle.rowGap
        ColumnLayout {
            id: text
            Layout.fillWidth: true
            spacing: FormStyle.noteGap
        }
        FormButton {
            id: button
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            Accessible.description: row.description
            onClicked: row.clicked()
        }
    }
}
