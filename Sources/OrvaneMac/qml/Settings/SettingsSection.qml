import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion

// One section of a grouped form: a titled box whose rows are stacked.
GroupBox {
    id: section
    default property alias rows: column.data
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 8
    }
}
