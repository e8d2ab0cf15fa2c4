import QtQuick

// One line of text in a layout whose sizes are fixed (the popover's cards,
// tiles, badges and buttons). The line is as high as DejaVu Sans sets this
// size (ascent plus descent, 1.1641 of the size, rounded up), whatever the
// font in use: a font with taller lines, such as Noto Sans, is centred in it
// instead of pushing everything below it down. Glyphs are not clipped.
// Always plain text: what it shows may come from a copied link.
Text {
    height: Math.ceil(font.pixelSize * 1.1641)
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}
