import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// A multi-line plain text editor in the window's field look: long lines wrap,
// only the height scrolls and the bar says so, and Tab moves on to the next
// control. Every edit is handed on at once (`edited`).
ScrollView {
    id: area

    property alias text: editor.text
    property alias editorFont: editor.font
    property alias editorName: editor.objectName
    property string accessibleName
    property string accessibleDescription
    signal edited(string text)

    Layout.fillWidth: true
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    // The bar stands while the text is taller than the box, and is gone at
    // once when it fits: while the window opens, the box is laid out narrow
    // first, and the stock bar would stay for half a second, then fade.
    readonly property bool taller: editor.implicitHeight > area.availableHeight + 0.5
    ScrollBar.vertical.policy: taller ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    ScrollBar.vertical.visible: taller
    background: Rectangle {
        radius: FormStyle.controlRadius
        color: FormStyle.look.fieldFill
        border.width: 1
        border.color: FormStyle.look.groupStroke
        // A text area is no control: the ring follows its focus, by any means.
        FocusRing { visible: editor.activeFocus }
    }

    TextArea {
        id: editor
        color: FormStyle.look.primaryText
        selectionColor: FormStyle.look.accent
        selectedTextColor: FormStyle.look.onAccent
        background: null
        padding: 8
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        selectByMouse: true
        onTextChanged: area.edited(text)
        Accessible.name: area.accessibleName
        Accessible.description: area.accessibleDescription
        // A line holds no tab: the key moves on to the next control.
        Keys.onTabPressed: (event) => {
            nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
        Keys.onBacktabPressed: (event) => {
            nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
        }
    }
}
