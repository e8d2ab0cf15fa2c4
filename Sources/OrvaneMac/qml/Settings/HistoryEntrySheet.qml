import QtQuick
import QtQuick.Window
import Orvane

// The modal sheet over the settings window that holds one entry's details.
// "Close", the Escape key and the window's own closing all end it the same
// way: the model lets go of the detail, and the sheet goes with it. It opens
// centred on the settings window, at its fixed size.
Window {
    id: sheet
    required property HistoryEntryDetail detail
    required property HistoryListModel history

    objectName: "historyDetailSheet"
    title: detail.title
    width: detail.sheetWidth
    height: detail.sheetHeight
    minimumWidth: detail.sheetWidth
    maximumWidth: detail.sheetWidth
    minimumHeight: detail.sheetHeight
    maximumHeight: detail.sheetHeight
    flags: detail.sheetFlags
    modality: Qt.WindowModal
    color: detail.colors.windowBackground
    // Centred on the window it belongs to, where that window is now.
    x: transientParent ? transientParent.x + Math.round((transientParent.width - width) / 2) : 0
    y: transientParent ? transientParent.y + Math.round((transientParent.height - height) / 2) : 0
    visible: true

    onClosing: sheet.history.closeDetails()

    HistoryEntryDetailView {
        anchors.fill: parent
        detail: sheet.detail
        onDismissed: sheet.history.closeDetails()
    }
}
