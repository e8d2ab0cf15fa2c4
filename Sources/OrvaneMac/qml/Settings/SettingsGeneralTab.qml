import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import Orvane

// Tab General: behaviour, language, theme, privacy, statistics, version and
// updates, as seven sections of a grouped form that scrolls when the window
// is short.
ScrollView {
    id: tab
    objectName: "generalTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    contentWidth: availableWidth
    clip: true
    // The form is longer than the window: the bar shows that it scrolls.
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

    // The control the keyboard moves to is scrolled into view.
    Connections {
        target: tab.Window.window
        function onActiveFocusItemChanged() { tab.reveal(tab.Window.activeFocusItem) }
    }
    function reveal(item) {
        const flickable = tab.contentItem
        let inside = item
        while (inside && inside !== flickable) inside = inside.parent
        if (!inside) return
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        if (top < flickable.contentY)
            flickable.contentY = Math.max(0, top - 8)
        else if (top + item.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(flickable.contentHeight - flickable.height, top + item.height - flickable.height + 8)
    }

    ColumnLayout {
        width: tab.availableWidth - (tab.ScrollBar.vertical.visible ? tab.ScrollBar.vertical.width + 4 : 0)
        spacing: 12

        SettingsSection {
            objectName: "behaviorSection"
            title: tab.texts.behaviorSection

            Switch {
                objectName: "autoCleanSwitch"
                text: tab.texts.autoClean
                checked: tab.settings.autoCleanEnabled
                onToggled: tab.settings.autoCleanEnabled = checked
                // The reader's Toggle turns the switch as a click does, so onToggled writes the setting.
                function accessibleToggleAction() { toggle(); toggled() }
            }
            Switch {
                objectName: "askBeforeCleaningSwitch"
                text: tab.texts.askBeforeCleaning
                checked: tab.settings.askBeforeCleaningEnabled
                onToggled: tab.settings.askBeforeCleaningEnabled = checked
                function accessibleToggleAction() { toggle(); toggled() }
            }
            SettingsNote {
                objectName: "askBeforeCleaningNote"
                text: tab.texts.askBeforeCleaningNote
            }
            Switch {
                objectName: "startAtLoginSwitch"
                text: tab.texts.startAtLogin
                checked: tab.settings.launchAtLoginEnabled
                onToggled: tab.settings.launchAtLoginEnabled = checked
                function accessibleToggleAction() { toggle(); toggled() }
            }
            SettingsNote {
                objectName: "startAtLoginNote"
                text: tab.texts.startAtLoginNote
                visible: tab.settings.startAtLoginNoteVisible
            }
            Button {
                objectName: "showMenuBarIconButton"
                text: tab.texts.showMenuBarIcon
                onClicked: tab.settings.showMenuBarIcon()
            }
            SettingsNote {
                objectName: "showMenuBarIconNote"
                text: tab.texts.showMenuBarIconNote
            }
        }

        SettingsSection {
            objectName: "languageSection"
            title: tab.texts.languageSection

            SettingsSegmentedPicker {
                objectName: "languagePicker"
                title: tab.texts.appLanguage
                names: tab.settings.languageNames
                currentIndex: tab.settings.languageIndex
                onActivated: (index) => tab.settings.languageIndex = index
            }
        }

        SettingsSection {
            objectName: "designSection"
            title: tab.texts.designSection

            SettingsSegmentedPicker {
                objectName: "themePicker"
                title: tab.texts.theme
                names: tab.settings.themeNames
                currentIndex: tab.settings.themeIndex
                onActivated: (index) => tab.settings.themeIndex = index
            }
        }

        SettingsSection {
            objectName: "privacySection"
            title: tab.texts.privacySection

            Switch {
                objectName: "telemetrySwitch"
                text: tab.texts.shareUsageData
                checked: tab.settings.telemetryEnabled
                onToggled: tab.settings.telemetryEnabled = checked
                function accessibleToggleAction() { toggle(); toggled() }
            }
            SettingsNote {
                objectName: "telemetryNote"
                text: tab.texts.shareUsageDataNote
            }
        }

        SettingsSection {
            objectName: "statsSection"
            title: tab.texts.statsSection

            SettingsValueRow {
                objectName: "linksCleanedRow"
                label: tab.texts.linksCleaned
                value: tab.settings.totalCleanedText
            }
            SettingsValueRow {
                objectName: "trackersRemovedRow"
                label: tab.texts.trackersRemoved
                value: tab.settings.totalTrackersRemovedText
            }
            SettingsValueRow {
                objectName: "cleanedTodayRow"
                label: tab.texts.cleanedToday
                value: tab.settings.cleanedTodayText
            }
        }

        SettingsSection {
            objectName: "appInfoSection"
            title: tab.texts.appInfoSection

            SettingsValueRow {
                objectName: "versionRow"
                label: tab.texts.versionLabel
                value: tab.settings.versionText
            }
            SettingsValueRow {
                objectName: "buildRow"
                label: tab.texts.buildLabel
                value: tab.settings.buildText
            }
            SettingsValueRow {
                objectName: "minimumSystemRow"
                label: tab.texts.minimumSystemLabel
                value: tab.settings.minimumSystemText
            }
        }

        SettingsSection {
            objectName: "updatesSection"
            title: tab.texts.updatesSection

            RowLayout {
                Layout.fillWidth: true
                visible: tab.settings.checkForUpdatesVisible
                Button {
                    objectName: "checkForUpdatesButton"
                    text: tab.texts.checkForUpdates
                    enabled: tab.settings.checkForUpdatesEnabled
                    onClicked: tab.settings.checkForUpdates()
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            SettingsNote {
                objectName: "updateNote"
                text: tab.settings.updateNote
            }
        }
    }
}
