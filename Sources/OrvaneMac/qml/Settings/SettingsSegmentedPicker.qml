import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

// A titled row of joined buttons of which exactly one is chosen.
RowLayout {
    id: picker
    property alias title: heading.text
    property var names: []
    property int currentIndex: -1
    signal activated(int index)

    Layout.fillWidth: true
    spacing: 12

    Label {
        id: heading
        objectName: "title"
    }
    Item {
        Layout.fillWidth: true
    }
    ButtonGroup {
        id: group
        exclusive: true
    }
    Row {
        objectName: "segments"
        spacing: -1
        Repeater {
            model: picker.names
            Button {
                required property int index
                required property string modelData
                objectName: "segment" + index
                text: modelData
                checkable: true
                checked: index === picker.currentIndex
                ButtonGroup.group: group
                focusPolicy: Qt.StrongFocus
                onClicked: picker.activated(index)
            }
        }
    }
}
