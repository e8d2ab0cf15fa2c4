import QtQuick
import QtQuick.Layouts
import Orvane

// One row of a group: what it holds stacked (a control across the row, or a
// text beside its control, then the row's note), centred in a row at least
// FormStyle.rowHeight high. A hairline above it unless it is the group's
// first row shown. A row that fills the group's height (`fill`) gives that
// height to its content.
Item {
    id: row
    default property alias content: column.data
    property bool fill: false

    // The first of the group's rows that is shown.
    readonly property bool first: {
        const siblings = parent ? parent.children : []
        for (let i = 0; i < siblings.length; ++i) {
            if (siblings[i].visible) return siblings[i] === row
        }
        return true
    }

    Layout.fillWidth: true
    Layout.fillHeight: fill
    implicitHeight: Math.max(FormStyle.rowHeight, column.implicitHeight + 2 * FormStyle.rowVerticalPadding)

    Rectangle {
        visible: !row.first
        width: parent.width
        height: 1
        color: FormStyle.look.separator
    }
    ColumnLayout {
        id: column
        x: FormStyle.rowPadding
        width: row.width - 2 * FormStyle.rowPadding
        y: row.fill ? FormStyle.rowVerticalPadding : (row.height - height) / 2
        height: row.fill ? row.height - 2 * FormStyle.rowVerticalPadding : implicitHeight
        spacing: FormStyle.noteGap
    }
}
