import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// A tab's grouped form that scrolls when the window is too short for it: the
// bar then shows that it scrolls, and the control the keyboard moves to is
// scrolled into view. Its sections go in as a ColumnLayout as wide as
// `formWidth`.
ScrollView {
    id: form

    // The width left for the sections beside the scroll bar.
    readonly property real formWidth: availableWidth - (ScrollBar.vertical.visible ? ScrollBar.vertical.width + 4 : 0)

    contentWidth: availableWidth
    clip: true
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    Connections {
        target: form.Window.window
        function onActiveFocusItemChanged() { form.reveal(form.Window.activeFocusItem) }
    }
    function reveal(item) {
        const flickable = form.contentItem
        let inside = item
        while (inside && inside !== flickable) inside = inside.parent
        if (!inside) return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        const margin = FormStyle.focusOffset + FormStyle.focusWidth + 8
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top - margin)
        else if (top + item.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(flickable.contentHeight - flickable.height,
                                          top + item.height - flickable.height + margin)
    }
}
