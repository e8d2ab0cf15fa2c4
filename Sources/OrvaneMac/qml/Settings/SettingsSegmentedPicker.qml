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

    // From segment `index` to its neighbour, chosen, with the focus.
    function step(index, by) {
        const next = Math.max(0, Math.min(names.length - 1, index + by))
        if (next === index) return
        activated(next)
        segmentRepeater.itemAt(next).forceActiveFocus(Qt.TabFocusReason)
    }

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
        // Radio buttons in a group named by the title; the arrow keys choose.
        Accessible.role: Accessible.Grouping
        Accessible.name: picker.title
        spacing: -1
        Repeater {
            id: segmentRepeater
            model: picker.names
            // Radio buttons drawn as joined segments: a checkable Button would be
            // a check box to a screen reader whatever its Accessible.role says.
            RadioButton {
                id: segment
                required property int index
                required property string modelData
                objectName: "segment" + index
                text: modelData
                checkable: true
                checked: index === picker.currentIndex
                ButtonGroup.group: group
                focusPolicy: Qt.StrongFocus
                onClicked: picker.activated(index)
                // The reader's Toggle chooses the segment as a click does.
                function accessibleToggleAction() { checked = true; clicked() }
                Keys.onLeftPressed: picker.step(index, -1)
                Keys.onRightPressed: picker.step(index, 1)
                padding: 6
                leftPadding: 12
                rightPadding: 12
                indicator: null
                contentItem: Label {
                    Accessible.ignored: true
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    color: segment.checked ? segment.palette.highlightedText : segment.palette.buttonText
                }
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 24
                    color: segment.checked ? segment.palette.highlight : segment.palette.button
                    border.width: segment.visualFocus ? 2 : 1
                    border.color: segment.visualFocus ? segment.palette.highlight : segment.palette.mid
                    radius: 2
                }
            }
        }
    }
}
