import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

// A label with its value at the trailing side.
RowLayout {
    property alias label: name.text
    property alias value: number.text
    Layout.fillWidth: true

    Label {
        id: name
        objectName: "label"
    }
    Item {
        Layout.fillWidth: true
    }
    Label {
        id: number
        objectName: "value"
    }
}
