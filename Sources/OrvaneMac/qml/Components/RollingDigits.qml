import QtQuick
import Orvane

// A number whose digits roll to a new value: each digit is a column of 0 to 9
// behind a one-digit window, springing to its place. Digits count from the
// right, so a new leading digit appears while the others roll.
Item {
    id: root
    property string text
    property font font
    property color color

    implicitWidth: row.implicitWidth
    implicitHeight: line.height

    TextMetrics { id: metrics; font: root.font; text: "0" }
    // The height of a digit's window: the fixed line of this size.
    FixedLineText { id: line; visible: false; font: root.font }

    Row {
        id: row
        layoutDirection: Qt.RightToLeft
        Repeater {
            model: root.text.length
            // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
            // qmllint disable unqualified
            delegate: Item {
                id: place
                required property int index
                readonly property string character: root.text.charAt(root.text.length - 1 - index)
                readonly property int digit: "0123456789".indexOf(character)
                width: digit < 0 ? other.implicitWidth : metrics.advanceWidth
                height: line.height
                clip: true

                FixedLineText {
                    id: other
                    visible: place.digit < 0
                    text: place.character
                    font: root.font
                    color: root.color
                }
                Column {
                    objectName: "digitColumn"
                    visible: place.digit >= 0
                    y: -Math.max(0, place.digit) * line.height
                    Behavior on y {
                        SpringAnimation {
                            spring: Springs.spring(0.44, 0.84)
                            damping: Springs.damping(0.44, 0.84)
                            epsilon: 0.05
                        }
                    }
                    Repeater {
                        model: 10
                        FixedLineText {
                            required property int index
                            width: metrics.advanceWidth
                            horizontalAlignment: Text.AlignHCenter
                            text: index
                            font: root.font
                            color: root.color
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}
