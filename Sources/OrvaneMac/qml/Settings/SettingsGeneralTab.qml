import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Orvane

// Tab General: behaviour, language, theme, privacy, statistics, version and
// updates, as seven sections of a grouped form that scrolls when the window
// is short.
SettingsForm {
    id: tab
    objectName: "generalTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    ColumnLayout {
        width: tab.formWidth
        spacing: FormStyle.groupSpacing

        SettingsSection {
            objectName: "behaviorSection"
            title: tab.texts.behaviorSection

            SettingsRow {
                FormSwitch {
                    objectName: "autoCleanSwitch"
                    Layout.fillWidth: true
                    text: tab.texts.autoClean
                    checked: tab.settings.autoCleanEnabled
                    onToggled: tab.settings.autoCleanEnabled = checked
                }
            }
            SettingsRow {
                FormSwitch {
                    objectName: "askBeforeCleaningSwitch"
                    Layout.fillWidth: true
                    text: tab.texts.askBeforeCleaning
                    checked: tab.settings.askBeforeCleaningEnabled
                    onToggled: tab.settings.askBeforeCleaningEnabled = checked
                    Accessible.description: askBeforeCleaningNote.text
                }
                SettingsNote {
                    id: askBeforeCleaningNote
                    objectName: "askBeforeCleaningNote"
                    text: tab.texts.askBeforeCleaningNote
                }
            }
            SettingsRow {
                FormSwitch {
                    objectName: "startAtLoginSwitch"
                    Layout.fillWidth: true
                    text: tab.texts.startAtLogin
                    checked: tab.settings.launchAtLoginEnabled
                    onToggled: tab.settings.launchAtLoginEnabled = checked
                }
                SettingsNote {
                    objectName: "startAtLoginNote"
                    visible: tab.settings.startAtLoginNoteVisible
                    text: tab.texts.startAtLoginNote
                }
            }
            SettingsButtonRow {
                buttonName: "showMenuBarIconButton"
                buttonText: tab.texts.showMenuBarIcon
                description: showMenuBarIconNote.text
                onClicked: tab.settings.showMenuBarIcon()

                SettingsNote {
                    id: showMenuBarIconNote
                    objectName: "showMenuBarIconNote"
                    text: tab.texts.showMenuBarIconNote
                }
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

            SettingsRow {
                FormSwitch {
                    objectName: "telemetrySwitch"
                    Layout.fillWidth: true
                    text: tab.texts.shareUsageData
                    checked: tab.settings.telemetryEnabled
                    onToggled: tab.settings.telemetryEnabled = checked
                    Accessible.description: telemetryNote.text
                }
                SettingsNote {
                    id: telemetryNote
                    objectName: "telemetryNote"
                    text: tab.texts.shareUsageDataNote
                }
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

            SettingsButtonRow {
                buttonName: "checkForUpdatesButton"
                buttonText: tab.texts.checkForUpdates
                buttonEnabled: tab.settings.checkForUpdatesEnabled
                buttonVisible: tab.settings.checkForUpdatesVisible
                description: updateNote.text
                onClicked: tab.settings.checkForUpdates()

                SettingsNote {
                    id: updateNote
                    objectName: "updateNote"
                    text: tab.settings.updateNote
                }
            }
        }
    }
}
