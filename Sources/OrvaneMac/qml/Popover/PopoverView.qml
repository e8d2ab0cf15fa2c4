import QtQuick
import QtQuick.Shapes
import Orvane
import "../Style/Outline.js" as Outline

// The popover: the morphing panel, and over it the header, the hero card, the
// counters, the last-link card and the error line, revealed one after
// another. What it shows and when comes from `popover` (PopoverViewModel and
// its PopoverSequence); this file lays it out and animates the changes.
Item {
    id: root

    required property PopoverViewModel popover
    readonly property PopoverSequence sequence: popover.sequence
    readonly property orvaneThemePalette theme: popover.palette

    width: popover.viewWidth
    height: popover.viewHeight

    // The keyboard: Tab goes from the switch to the History button, Escape
    // closes the popover from wherever the focus is.
    focus: true
    Keys.onEscapePressed: popover.close()

    // Every reveal and the shell have come to rest.
    readonly property bool settled: shellSpring.settled && ringSpring.settled && headerReveal.settled && heroReveal.settled
                                    && statsReveal.settled && lastReveal.settled && footerReveal.settled

    // The sequence runs while the window is on screen.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: onScreen ? sequence.viewShown() : sequence.viewHidden()
    Component.onCompleted: {
        applySequence()
        if (onScreen) sequence.viewShown()
    }

    function applySequence() {
        const s = sequence
        shellSpring.set(s.shellVisible, s.animated, s.springResponse, s.springDampingFraction)
        // The outline ring follows the shell with a spring of its own.
        ringSpring.set(s.shellVisible, s.animated, 0.36, 0.82)
        headerReveal.set(s.headerVisible, s.animated, s.springResponse, s.springDampingFraction)
        heroReveal.set(s.heroVisible, s.animated, s.springResponse, s.springDampingFraction)
        statsReveal.set(s.statsVisible, s.animated, s.springResponse, s.springDampingFraction)
        lastReveal.set(s.lastVisible, s.animated, s.springResponse, s.springDampingFraction)
        footerReveal.set(s.footerVisible, s.animated, s.springResponse, s.springDampingFraction)
    }
    Connections {
        target: root.sequence
        function onChanged() { root.applySequence() }
    }

    // The shell's and the ring's expansion, 0 to 1 (these are not sections,
    // so the holders are not drawn).
    Item {
        visible: false
        StaggerReveal { id: shellSpring }
    }
    Item {
        visible: false
        StaggerReveal { id: ringSpring }
    }
    readonly property real shell: shellSpring.progress
    readonly property real ring: ringSpring.progress

    MorphingPanelBackground {
        objectName: "shell"
        anchors.fill: parent
        theme: root.theme
        expansion: root.shell
    }

    Column {
        id: stack
        objectName: "stack"
        x: 12
        width: root.width - 2 * 12
        y: Math.max(12, (root.height - height) / 2)
        spacing: 10

        // 1. Header: icon, name and state, the switch.
        Item {
            objectName: "header"
            width: stack.width
            height: 34
            StaggerReveal { id: headerReveal; offsetY: -8 }

            Image {
                id: appIcon
                width: 34; height: 34
                anchors.verticalCenter: parent.verticalCenter
                source: "image://orvane/app-icon"
                sourceSize: Qt.size(68, 68)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                PremiumHover { hoverScale: 1.05 }
            }
            Column {
                anchors.left: appIcon.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                FixedLineText {
                    text: "Orvane"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    color: root.theme.primaryText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                FixedLineText {
                    objectName: "status"
                    text: root.popover.statusText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: root.theme.secondaryText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                }
            }
            PremiumSwitchToggleStyle {
                objectName: "autoCleanSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                theme: root.theme
                Accessible.name: root.popover.switchName
                checked: root.popover.autoCleanEnabled
                onToggled: on => root.popover.autoCleanEnabled = on
            }
        }

        // 2. Hero card: the seal, the one-word state and the micro line.
        Item {
            id: hero
            objectName: "hero"
            width: stack.width
            height: root.popover.heroHeight
            StaggerReveal { id: heroReveal; offsetY: 8 }

            RoundedBox {
                anchors.fill: parent
                radius: 21
                highlight: heroHover.highlight
                fillColor: root.theme.cardFill
                strokeColor: root.theme.cardStroke
            }
            Column {
                anchors.centerIn: parent
                spacing: root.popover.compact ? 5 : 9
                StatusSealIcon {
                    objectName: "seal"
                    anchors.horizontalCenter: parent.horizontalCenter
                    theme: root.theme
                    symbolName: root.popover.heroSymbolName
                    glow: root.popover.glow
                    compact: root.popover.compact
                    pointer: root.popover.heroPointer
                }
                // The title cross-fades to a new word.
                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(titleA.implicitWidth, titleB.implicitWidth)
                    height: titleA.height
                    property bool showA: true
                    property string shown: root.popover.heroTitle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: shown
                    Component.onCompleted: titleA.text = shown
                    onShownChanged: {
                        showA = !showA
                        if (showA) titleA.text = shown
                        else titleB.text = shown
                    }
                    FixedLineText {
                        id: titleA
                        objectName: "heroTitle"
                        anchors.centerIn: parent
                        horizontalAlignment: Text.AlignHCenter
                        color: root.theme.primaryText
                        font.pixelSize: root.popover.compact ? 22 : 24
                        font.bold: true
                        opacity: parent.showA ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    FixedLineText {
                        id: titleB
                        anchors.centerIn: parent
                        horizontalAlignment: Text.AlignHCenter
                        color: root.theme.primaryText
                        font: titleA.font
                        opacity: parent.showA ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 5
                    opacity: 0.92
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9; height: 9
                        sourceSize: Qt.size(18, 18)
                        source: Symbols.url(root.popover.heroMicroSymbolName, root.popover.heroMicroTint)
                        opacity: root.popover.heroMicroTint.a
                        smooth: true
                    }
                    FixedLineText {
                        objectName: "heroSubtitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.popover.heroSubtitle
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        color: root.popover.heroMicroTint
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                    }
                }
            }
            // The pointer over the card, for the seal's tilt.
            HoverHandler {
                onPointChanged: {
                    if (hovered)
                        root.popover.trackHeroPointer(point.position.x, point.position.y, hero.width, hero.height)
                }
                onHoveredChanged: if (!hovered) root.popover.resetHeroPointer()
            }
            PremiumHover { id: heroHover; hoverScale: 1.012 }
        }

        // 3. Counters.
        Row {
            id: stats
            objectName: "stats"
            width: stack.width
            spacing: 7
            StaggerReveal { id: statsReveal; offsetY: 10 }
            readonly property real tileWidth: (width - 2 * spacing) / 3
            StatTile {
                width: stats.tileWidth
                theme: root.theme
                label: root.popover.linksLabel
                value: String(root.popover.totalCleaned)
                tint: root.theme.successAccent
            }
            StatTile {
                width: stats.tileWidth
                theme: root.theme
                label: root.popover.removedLabel
                value: String(root.popover.totalTrackersRemoved)
                tint: root.theme.dangerAccent
            }
            StatTile {
                width: stats.tileWidth
                theme: root.theme
                label: root.popover.todayLabel
                value: String(root.popover.cleanedToday)
                tint: root.theme.infoAccent
            }
        }

        // 4. The last cleaned link.
        Item {
            id: last
            objectName: "last"
            width: stack.width
            height: lastColumn.implicitHeight + 2 * 11
            StaggerReveal { id: lastReveal; offsetY: 12 }

            RoundedBox {
                anchors.fill: parent
                radius: 18
                highlight: lastHover.highlight
                fillColor: root.theme.cardFill
                strokeColor: root.theme.cardStroke
            }
            Column {
                id: lastColumn
                x: 11; y: 11
                width: last.width - 2 * 11
                spacing: 8
                Item {
                    width: parent.width
                    height: Math.max(lastLabel.height, badge.visible ? badge.height : 0)
                    Row {
                        id: lastLabel
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12; height: 12
                            sourceSize: Qt.size(24, 24)
                            source: Symbols.url("clock.arrow.circlepath", root.theme.secondaryText)
                            opacity: root.theme.secondaryText.a
                            smooth: true
                        }
                        FixedLineText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.popover.lastLabel
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            color: root.theme.secondaryText
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                    }
                    Rectangle {
                        id: badge
                        objectName: "badge"
                        visible: !root.popover.compact
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: badgeText.implicitWidth + 2 * 8
                        height: badgeText.height + 2 * 4
                        radius: height / 2
                        color: root.popover.namedColors.mint
                        FixedLineText {
                            id: badgeText
                            anchors.centerIn: parent
                            text: root.popover.removedBadgeText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            color: root.theme.badgeText
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                        }
                    }
                }
                LinkComparisonView {
                    objectName: "comparison"
                    visible: !root.popover.compact
                    width: parent.width
                    theme: root.theme
                    beforeTitle: root.popover.beforeTitle
                    afterTitle: root.popover.afterTitle
                    originalText: root.popover.lastOriginalText
                    cleanedText: root.popover.lastCleanedText
                    font: root.popover.linkFont
                }
                PremiumButtonStyle {
                    objectName: "historyButton"
                    visible: !root.popover.compact
                    width: parent.width
                    kind: PremiumButtonStyle.Kind.Primary
                    named: root.popover.namedColors
                    symbolName: "clock.arrow.circlepath"
                    text: root.popover.historyButtonTitle
                    onClicked: root.popover.openHistory()
                    PremiumHover { hoverScale: 1.015 }
                }
                FixedLineText {
                    objectName: "waiting"
                    visible: root.popover.compact
                    width: parent.width
                    text: root.popover.waitingText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    color: root.theme.secondaryText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
            }
            PremiumHover { id: lastHover; hoverScale: 1.01 }
        }

        // 5. The error line, when there is one.
        Item {
            objectName: "footer"
            width: stack.width
            height: errorLine.visible ? errorLine.height : 0
            StaggerReveal { id: footerReveal; offsetY: 10 }
            FixedLineText {
                id: errorLine
                objectName: "error"
                visible: root.popover.hasError
                width: parent.width
                text: root.popover.errorText
                // Read whole, even where the line cuts it.
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                color: root.theme.warningText
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }
    }

    // The outline ring: a hairline at the panel's edge, drawn from the pill
    // at the top centre as the panel grows. It takes no clicks.
    Shape {
        objectName: "ring"
        anchors.fill: parent
        antialiasing: true
        opacity: Math.max(0, Math.min(1, root.ring))
        transform: Scale {
            origin.x: root.width / 2; origin.y: 0
            xScale: 0.16 + 0.84 * root.ring
            yScale: 0.045 + 0.955 * root.ring
        }
        ShapePath {
            strokeColor: Qt.rgba(1, 1, 1, 0.15)
            strokeWidth: 1
            fillColor: "transparent"
            PathSvg { path: Outline.roundedRect(1.5, 1.5, root.width - 3, root.height - 3, 29.5) }
        }
    }
}
