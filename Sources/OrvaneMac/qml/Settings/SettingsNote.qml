import QtQuick
import QtQuick.Layouts
import Orvane

// A note under its row's title, or beside its row's button: a little smaller
// than the body text, in the secondary colour, wrapped.
Text {
    Layout.fillWidth: true
    wrapMode: Text.WordWrap
    textFormat: Text.PlainText
    font: FormStyle.look.noteFont
    color: FormStyle.look.secondaryText
}
