import QtQuick
import QtQuick.Layouts
import Orvane

// One section of the grouped form: its title, then its rows in a rounded
// group set off from the window's background, a hairline between two rows.
ColumnLayout {
    id: section
    property string title
    default property alias rows: list.data

    Layout.fillWidth: true
    spacing: FormStyle.titleGap

    Text {
        objectName: "sectionTitle"
        Layout.leftMargin: 2
        text: section.title
        textFormat: Text.PlainText
        font: FormStyle.look.headingFont
        color: FormStyle.look.primaryText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Rectangle {
        objectName: "group"
        Layout.fillWidth: true
        Layout.fillHeight: true
        implicitHeight: list.implicitHeight
        radius: FormStyle.groupRadius
        color: FormStyle.look.groupFill
        border.width: 1
        border.color: FormStyle.look.groupStroke

        ColumnLayout {
            id: list
            anchors.fill: parent
            spacing: 0
        }
    }
}
