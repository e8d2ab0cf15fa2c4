import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

// A label with its value at the trailing side.
RowLayout {
    property alias label: name.text
    property alias value: number.text
    Layout.fillWidth: true
    // Read as one label, the caption with its value.
    Accessible.role: Accessible.StaticText
    Accessible.name: name.text + ": " + number.text

    Label {
        id: name
        objectName: "label"
        Accessible.ignored: true
    }
    Item {
        Layout.fillWidth: true
    }
    Label {
        id: number
        objectName: "value"
        Accessible.ignored: true
    }
}
