pragma Singleton
import QtQuick
import Orvane

// The settings window's sizes, and its colours and fonts in the appearance in
// force (`look`, set by the window's root from its view model): every styled
// control and every row of the window reads them here.
QtObject {
    property settingsLook look

    // A grouped list: its corners, its rows, the gap between two groups and
    // between a group's title and the group.
    readonly property int groupRadius: 12
    readonly property int rowHeight: 50
    readonly property int rowPadding: 14
    readonly property int rowVerticalPadding: 9
    readonly property int groupSpacing: 22
    readonly property int titleGap: 8
    // Between a row's text and its control, and between a title and its note.
    readonly property int rowGap: 12
    readonly property int noteGap: 3

    // Buttons, segments and the editor.
    readonly property int controlRadius: 8
    readonly property int controlHeight: 32
    readonly property int controlPadding: 10
    // The focus ring: its width and how far outside its control it lies.
    readonly property int focusWidth: 2
    readonly property int focusOffset: 2

    // A switch: a capsule with its knob inset by 3.
    readonly property int switchWidth: 46
    readonly property int switchHeight: 26
    readonly property int knobInset: 3
}
