import QtQuick
import Orvane

// The badge in the hero card: a soft halo, a glassy tile and the two-colour
// symbol over it. Tile and symbol tilt towards the pointer (the symbol a
// little more, so it seems to float), their shadows follow it, and the whole
// swells a little while `glow` is on.
Item {
    id: root
    required property orvaneThemePalette theme
    property string symbolName
    property bool glow: false
    property bool compact: false
    // Pointer offset from the card's centre, each axis -0.5 to +0.5.
    property point pointer: Qt.point(0, 0)

    implicitWidth: compact ? 88 : 112
    implicitHeight: compact ? 68 : 92

    property real glowAmount: glow ? 1 : 0
    Behavior on glowAmount {
        SpringAnimation {
            spring: Springs.spring(0.62, 0.78)
            damping: Springs.damping(0.62, 0.78)
            epsilon: 0.001
        }
    }
    property real pw: pointer.x
    property real ph: pointer.y
    Behavior on pw {
        SpringAnimation { spring: Springs.spring(0.44, 0.8); damping: Springs.damping(0.44, 0.8); epsilon: 0.0005 }
    }
    Behavior on ph {
        SpringAnimation { spring: Springs.spring(0.44, 0.8); damping: Springs.damping(0.44, 0.8); epsilon: 0.0005 }
    }

    readonly property real tileSize: compact ? 64 : 82
    readonly property real symbolSize: compact ? 31 : 40

    SoftDisc {
        objectName: "halo"
        anchors.centerIn: parent
        diameter: root.compact ? 62 + 14 * root.glowAmount : 78 + 18 * root.glowAmount
        blur: 18
        color: Theme.withOpacity(root.theme.infoAccent, 0.13 + 0.11 * root.glowAmount)
        scale: 1 + 0.08 * root.glowAmount
    }

    // The tile and its shadow tilt together.
    Item {
        id: tile
        objectName: "tile"
        anchors.centerIn: parent
        width: root.tileSize; height: root.tileSize
        scale: 1 + 0.025 * root.glowAmount
        transform: [
            Rotation {
                origin.x: tile.width / 2; origin.y: tile.height / 2
                axis { x: 1; y: 0; z: 0 }
                angle: -8 * root.ph
            },
            Rotation {
                origin.x: tile.width / 2; origin.y: tile.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: 8 * root.pw
            }
        ]
        SoftDisc {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 6 * root.pw
            anchors.verticalCenterOffset: 10 + 6 * root.ph
            diameter: root.tileSize
            blur: 16
            color: Theme.withOpacity(root.theme.infoAccent, 0.18)
        }
        RoundedBox {
            anchors.fill: parent
            radius: root.compact ? 21 : 26
            fillColor: Qt.rgba(1, 1, 1, 0.1)
            strokeColor: Qt.rgba(1, 1, 1, 0.22)
        }
    }

    Item {
        id: symbol
        objectName: "symbol"
        anchors.centerIn: parent
        width: root.symbolSize; height: root.symbolSize
        scale: 1 + 0.035 * root.glowAmount
        transform: [
            Rotation {
                origin.x: symbol.width / 2; origin.y: symbol.height / 2
                axis { x: 1; y: 0; z: 0 }
                angle: -10 * root.ph
            },
            Rotation {
                origin.x: symbol.width / 2; origin.y: symbol.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: 10 * root.pw
            }
        ]
        SoftDisc {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 7 * root.pw
            anchors.verticalCenterOffset: 8 + 7 * root.ph
            diameter: root.symbolSize * 0.9
            blur: 14
            color: Theme.withOpacity(root.theme.successAccent, 0.3)
        }
        Image {
            anchors.fill: parent
            sourceSize.width: 2 * root.symbolSize; sourceSize.height: 2 * root.symbolSize
            source: root.symbolName === "" ? ""
                  : Symbols.twoColorUrl(root.symbolName, root.theme.successAccent,
                                        Theme.withOpacity(root.theme.primaryText, 0.92))
            smooth: true
            mipmap: true
        }
    }
}
