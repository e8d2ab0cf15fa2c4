import QtQuick
import QtQuick.Layouts
import Orvane

// A row with a title and its segmented picker: a group of radio buttons on a
// track, exactly one chosen. The picker is one Tab stop (the chosen
// segment); the arrow keys move the choice along it.
SettingsRow {
    id: picker
    property alias title: heading.text
    property var names: []
    property int currentIndex: -1
    signal activated(int index)

    // Chooses the segment `step` away from the chosen one and keeps the
    // keyboard on it.
    function move(step) {
        const next = currentIndex + step
        if (next < 0 || next >= names.length) return
        activated(next)
        const segment = segments.itemAt(next)
        if (segment) segment.forceActiveFocus(Qt.TabFocusReason)
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: FormStyle.rowGap

        Text {
            id: heading
            objectName: "title"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font: FormStyle.look.bodyFont
            color: FormStyle.look.primaryText
            wrapMode: Text.WordWrap
        }
        Rectangle {
            objectName: "track"
            implicitWidth: row.implicitWidth + 4
            implicitHeight: row.implicitHeight + 4
            radius: FormStyle.controlRadius
            color: FormStyle.look.controlFill
            Accessible.role: Accessible.Grouping
            Accessible.name: picker.title

            Row {
                id: row
                objectName: "segments"
                x: 2
                y: 2
                spacing: 2
                // By count, not by the names: a new language renames the
                // segments without making them anew (and losing the focus).
                Repeater {
                    id: segments
                    model: picker.names.length
                    // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
                    // qmllint disable unqualified
                    FormSegment {
                        required property int index
                        objectName: "segment" + index
                        text: picker.names[index] ?? ""
                        chosen: index === picker.currentIndex
                        Accessible.name: text
                        onClicked: picker.activated(index)
                        Keys.onLeftPressed: picker.move(-1)
                        Keys.onRightPressed: picker.move(1)
                        Keys.onUpPressed: picker.move(-1)
                        Keys.onDownPressed: picker.move(1)
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
