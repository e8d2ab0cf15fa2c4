import QtQuick
import QtQuick.Controls.Basic
import QtQml
import Orvane

// The history as cards, newest first, in a scroll area that builds only the
// cards in sight, and the detail sheet of the card whose "Details" was
// pressed. Fills the space it is given.
Item {
    id: root
    required property HistoryListModel history

    // The cards leave room for the scroll bar at the right.
    readonly property real rowWidth: Math.max(0, width - scrollBar.width - 2)
    Binding {
        target: root.history
        property: "rowWidth"
        value: root.rowWidth
    }

    ListView {
        id: cards
        objectName: "historyCards"
        anchors.fill: parent
        model: root.history
        spacing: 12
        topMargin: 4
        bottomMargin: 4
        clip: true
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            // Not before the layout has given the list its height.
            policy: cards.height > 0 && cards.contentHeight > cards.height + 0.5 ? ScrollBar.AlwaysOn
                                                                                 : ScrollBar.AsNeeded
        }
        // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
        // qmllint disable unqualified
        delegate: HistoryEntryRow {
            objectName: "historyCard"
            width: root.rowWidth
            history: root.history
            Component.onCompleted: Qt.callLater(cards.orderCardsForTab)
            ListView.onReused: Qt.callLater(cards.orderCardsForTab)
        }
        // qmllint enable unqualified

        // The card the keyboard moves into is scrolled into view.
        Connections {
            target: root.Window.window
            function onActiveFocusItemChanged() { cards.reveal(root.Window.activeFocusItem) }
        }
        function reveal(item) {
            let card = item
            while (card && card.parent !== contentItem) card = card.parent
            if (!card || card.objectName !== "historyCard") return
            positionViewAtIndex(card.index, ListView.Contain)
        }

        // The Tab key goes through the cards in the order of the list's
        // children, the order the cards were made in: a card added on top
        // comes last. They are put back in the order shown.
        function orderCardsForTab() {
            const rows = [];
            const children = contentItem.children;
            for (let i = 0; i < children.length; ++i) {
                if (children[i].objectName === "historyCard" && children[i].visible) rows.push(children[i]);
            }
            rows.sort((a, b) => a.index - b.index);
            FocusOrder.stack(rows);
        }
    }

    // At most one sheet, made when the model has a detail to show.
    Instantiator {
        model: root.history.detail ? [root.history.detail] : []
        // Uses the file's ids, which Qt 6.4's qmllint does not see in here.
        // qmllint disable unqualified
        delegate: HistoryEntrySheet {
            required property HistoryEntryDetail modelData
            detail: modelData
            history: root.history
            transientParent: root.Window.window
        }
        // qmllint enable unqualified
    }
}
