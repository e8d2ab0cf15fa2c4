import QtQuick
import QtQuick.Window
import Orvane

// The modal sheet over the settings window that holds one entry's details.
// "Close", the Escape key and the window's own closing all end it the same
// way: the model lets go of the detail, and the sheet goes with it.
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
    visible: true

    onClosing: sheet.history.closeDetails()

    HistoryEntryDetailView {
        anchors.fill: parent
        detail: sheet.detail
        onDismissed: sheet.history.closeDetails()
    }
}
