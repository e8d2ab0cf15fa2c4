import QtQuick
import QtQuick.Shapes
import Orvane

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

    // Every reveal, the shell and the layout have come to rest.
    readonly property bool settled: shellSpring.settled && ringSpring.settled && headerReveal.settled && heroReveal.settled
                                    && statsReveal.settled && lastReveal.settled && footerReveal.settled
                                    && !panelGrowth.running && !heroGrowth.running && !lastGrowth.running

    // What the sections are laid out for: the model's state, taken once the
    // window is tall enough for it. The host grows the window a moment after
    // the model asks for more; until then the old layout stays, so no frame
    // shows the new one cut off by the old window. Shrinking is taken at once.
    property bool compact: true
    property bool hasError: false
    property string errorText: ""
    property int panelHeight: popover.viewHeight
    readonly property real windowHeight: Window.window ? Window.window.height : popover.viewHeight
    onWindowHeightChanged: takeLayout(false)
    // `always`: when the view is made, before anything is on screen.
    function takeLayout(always) {
        const wanted = popover.viewHeight
        if (!always && wanted > windowHeight) return
        compact = popover.compact
        hasError = popover.hasError
        errorText = popover.errorText
        panelHeight = wanted
    }
    Connections {
        target: root.popover
        function onViewHeightChanged() { root.takeLayout(false) }
        function onLastResultChanged() { root.takeLayout(false) }
        function onLastErrorChanged() { root.takeLayout(false) }
    }
    // A new layout moves into place with the panel's opening spring while on screen.
    component LayoutSpring: SpringAnimation {
        spring: Springs.spring(0.28, 0.84)
        damping: Springs.damping(0.28, 0.84)
        epsilon: 0.05
    }

    // The sequence runs while the window is on screen.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    onOnScreenChanged: onScreen ? sequence.viewShown() : sequence.viewHidden()
    Component.onCompleted: {
        takeLayout(true)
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

    // The panel's height follows the layout: it grows downwards into the
    // window that has grown for it (and the spring's overshoot stays in it).
    property real springingPanelHeight: panelHeight
    Behavior on springingPanelHeight {
        enabled: root.onScreen
        LayoutSpring { id: panelGrowth }
    }
    readonly property real shownPanelHeight: Math.min(springingPanelHeight, windowHeight)

    MorphingPanelBackground {
        id: shell
        objectName: "shell"
        width: root.width
        height: root.shownPanelHeight
        theme: root.theme
        expansion: root.shell
    }

    // The sections are cut to the panel as it is now: nothing of them is
    // drawn outside it, while it grows or while it shrinks into the pill.
    // The software renderer does not clip shapes, so while the panel is not
    // at rest the sections are drawn through a layer of the panel's size.
    Item {
        id: sections
        objectName: "sections"
        x: shell.panelRect.x
        y: shell.panelRect.y
        width: shell.panelRect.width
        height: shell.panelRect.height
        clip: true
        layer.enabled: root.shell < 1 || panelGrowth.running

        Column {
            id: stack
            objectName: "stack"
            x: 12 - sections.x
            width: root.width - 2 * 12
            // Centred in the panel, at least 12 from its top, on whole
            // points so that hairlines stay sharp; panel and sections
            // spring alike, so a new layout glides into place.
            y: Math.round(Math.max(12, (root.springingPanelHeight - implicitHeight) / 2)) - sections.y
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
                    sourceSize.width: 68; sourceSize.height: 68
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
                    // On a whole point, so that the track's hairlines are sharp.
                    y: Math.round((parent.height - height) / 2)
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
                height: root.compact ? 130 : 196
                Behavior on height {
                    enabled: root.onScreen
                    LayoutSpring { id: heroGrowth }
                }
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
                    spacing: root.compact ? 5 : 9
                    StatusSealIcon {
                        objectName: "seal"
                        anchors.horizontalCenter: parent.horizontalCenter
                        theme: root.theme
                        symbolName: root.popover.heroSymbolName
                        glow: root.popover.glow
                        compact: root.compact
                        pointer: root.popover.heroPointer
                    }
                    // The title cross-fades to a new word: the old one fades out,
                    // then the new one in, so the two are never drawn over each other.
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.max(heroTitle.implicitWidth, fadingTitle.implicitWidth)
                        height: heroTitle.height
                        property string shown: root.popover.heroTitle
                        Accessible.role: Accessible.StaticText
                        Accessible.name: shown
                        Component.onCompleted: heroTitle.text = shown
                        onShownChanged: {
                            if (heroTitle.text === shown) return
                            titleSwap.stop()
                            fadingTitle.text = heroTitle.text
                            fadingTitle.opacity = root.onScreen ? heroTitle.opacity : 0
                            heroTitle.text = shown
                            heroTitle.opacity = root.onScreen ? 0 : 1
                            if (root.onScreen) titleSwap.start()
                        }
                        SequentialAnimation {
                            id: titleSwap
                            NumberAnimation { target: fadingTitle; property: "opacity"; to: 0; duration: 100 }
                            NumberAnimation { target: heroTitle; property: "opacity"; to: 1; duration: 100 }
                        }
                        FixedLineText {
                            id: fadingTitle
                            objectName: "fadingTitle"
                            anchors.centerIn: parent
                            horizontalAlignment: Text.AlignHCenter
                            color: root.theme.primaryText
                            font: heroTitle.font
                            opacity: 0
                        }
                        FixedLineText {
                            id: heroTitle
                            objectName: "heroTitle"
                            anchors.centerIn: parent
                            horizontalAlignment: Text.AlignHCenter
                            color: root.theme.primaryText
                            font.pixelSize: root.compact ? 22 : 24
                            font.bold: true
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 5
                        opacity: 0.92
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9; height: 9
                            sourceSize.width: 18; sourceSize.height: 18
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
                // The counts are qint64, a type Qt 6.4's qmllint does not know.
                StatTile {
                    width: stats.tileWidth
                    theme: root.theme
                    label: root.popover.linksLabel
                    value: String(root.popover.totalCleaned) // qmllint disable type
                    tint: root.theme.successAccent
                }
                StatTile {
                    width: stats.tileWidth
                    theme: root.theme
                    label: root.popover.removedLabel
                    value: String(root.popover.totalTrackersRemoved) // qmllint disable type
                    tint: root.theme.dangerAccent
                }
                StatTile {
                    width: stats.tileWidth
                    theme: root.theme
                    label: root.popover.todayLabel
                    value: String(root.popover.cleanedToday) // qmllint disable type
                    tint: root.theme.infoAccent
                }
            }

            // 4. The last cleaned link.
            Item {
                id: last
                objectName: "last"
                width: stack.width
                height: lastColumn.implicitHeight + 2 * 11
                Behavior on height {
                    enabled: root.onScreen
                    LayoutSpring { id: lastGrowth }
                }
                // While the card grows, what it holds is cut at its edge.
                clip: lastGrowth.running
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
                                sourceSize.width: 24; sourceSize.height: 24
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
                            visible: !root.compact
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
                        visible: !root.compact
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
                        visible: !root.compact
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
                        visible: root.compact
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

            // 5. The error line, when there is one: wrapped, so that all of it
            // is read (the folder it names comes last); the panel is taller by
            // its lines.
            Item {
                objectName: "footer"
                width: stack.width
                height: errorLine.visible ? errorLine.height : 0
                StaggerReveal { id: footerReveal; offsetY: 10 }
                Text {
                    id: errorLine
                    objectName: "error"
                    visible: root.hasError
                    width: parent.width
                    height: lineCount * root.popover.errorLineHeight
                    text: root.errorText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: root.popover.errorLineHeight
                    color: root.theme.warningText
                    font: root.popover.errorFont
                }
            }
        }
    }

    // The outline ring: a hairline at the panel's edge, drawn from the pill
    // at the top centre as the panel grows. It takes no clicks.
    Shape {
        objectName: "ring"
        width: root.width
        height: root.shownPanelHeight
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
            PathSvg { path: Outline.roundedRect(1.5, 1.5, root.width - 3, root.shownPanelHeight - 3, 29.5) }
        }
    }
}
