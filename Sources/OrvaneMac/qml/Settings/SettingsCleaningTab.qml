import QtQuick
import QtQuick.Layouts
import Orvane

// Tab Cleaning: the ignore list and the user's own rules, each written to the
// model at every edit, with the lines that are not rules listed under their
// editor; the fixed summary of the built-in rules; and the switch that
// unwraps redirect links. Scrolls when the window is short.
SettingsForm {
    id: tab
    objectName: "cleaningTab"

    required property SettingsViewModel settings
    readonly property settingsTexts texts: settings.texts

    ColumnLayout {
        width: tab.formWidth
        spacing: FormStyle.groupSpacing

        SettingsSection {
            objectName: "ignoredDomainsSection"
            title: tab.texts.ignoredDomainsSection

            SettingsRow {
                SettingsNote {
                    objectName: "ignoredDomainsNote"
                    text: tab.texts.ignoredDomainsNote
                }
            }
            SettingsRow {
                SettingsTextEditor {
                    objectName: "ignoredDomainsArea"
                    editorName: "ignoredDomainsEditor"
                    Layout.preferredHeight: 160
                    editorFont: tab.settings.ignoredDomainsFont
                    text: tab.settings.ignoredDomainsText
                    onEdited: (text) => tab.settings.ignoredDomainsText = text
                    accessibleName: tab.texts.ignoredDomainsSection
                    accessibleDescription: tab.texts.ignoredDomainsNote
                }
            }
            SettingsButtonRow {
                buttonName: "ignoreLastDomainButton"
                buttonText: tab.texts.ignoreLastDomain
                onClicked: tab.settings.ignoreLastDomain()
            }
        }

        SettingsSection {
            objectName: "rulesSection"
            title: tab.texts.rulesSection

            SettingsRow {
                SettingsNote {
                    objectName: "rulesNote"
                    text: tab.texts.rulesNote
                }
            }
            SettingsRow {
                Text {
                    objectName: "userRulesTitle"
                    Layout.fillWidth: true
                    text: tab.texts.userRules
                    textFormat: Text.PlainText
                    font: FormStyle.look.bodyFont
                    color: FormStyle.look.primaryText
                }
                SettingsTextEditor {
                    objectName: "userRulesArea"
                    editorName: "userRulesEditor"
                    Layout.preferredHeight: 110
                    editorFont: tab.settings.ignoredDomainsFont
                    text: tab.settings.userRulesText
                    onEdited: (text) => tab.settings.userRulesText = text
                    accessibleName: tab.texts.userRules
                    accessibleDescription: tab.texts.userRulesNote
                }
                SettingsNote {
                    objectName: "userRulesNote"
                    text: tab.texts.userRulesNote
                }
                // The lines that are not rules, each with its number and why.
                ColumnLayout {
                    objectName: "userRuleErrors"
                    Layout.fillWidth: true
                    visible: tab.settings.userRuleErrors.length > 0
                    spacing: 1
                    Repeater {
                        model: tab.settings.userRuleErrors
                        SettingsNote {
                            required property string modelData
                            text: modelData
                            color: FormStyle.look.pink
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
            SettingsRow {
                FormSwitch {
                    objectName: "unwrapRedirectsSwitch"
                    Layout.fillWidth: true
                    text: tab.texts.unwrapRedirects
                    checked: tab.settings.unwrapRedirectsEnabled
                    onToggled: tab.settings.unwrapRedirectsEnabled = checked
                    Accessible.description: unwrapRedirectsNote.text
                }
                SettingsNote {
                    id: unwrapRedirectsNote
                    objectName: "unwrapRedirectsNote"
                    text: tab.texts.unwrapRedirectsNote
                }
            }
        }
    }
}
