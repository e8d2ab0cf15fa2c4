// The words a Linux user reads. Every text the Linux build can show, in
// English and in German, is walked and must not speak of a Mac, a menu bar,
// a signed app bundle, an appcast, the Finder or the Dock: the settings
// window with its history and detail, the popover in each state, the tray's
// menu and tooltip, both notices, the programs' help, and the desktop entry,
// AppStream metainfo and manual pages that get installed. macOS keeps its own
// words exactly, and they are what the check finds. The Start at Login
// messages fit the popover's error line.
#include "PopoverViewFixture.h"
#include "SettingsViewFixture.h"

#include "CleanToastPresenter.h"
#include "HistoryView.h"
#include "Platform/PopoverPanel.h"
#include "Platform/StatusItem.h"
#include "PlatformTexts.h"
#include "StatusBarController.h"
#include "MemoryStatusItem.h"
#include "MemoryPopoverPanel.h"

#include <QAbstractItemModel>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

const QList<AppLanguage> bothLanguages = {AppLanguage::english, AppLanguage::german};

// The desktop words of macOS, in either language.
const QRegularExpression macWords(
    QStringLiteral(
        R"(\bmac\b|macos|\bdock\b|\bfinder\b|menu[ -]?bar|menüleiste|\bsigned\b|signiert|\bbundle|gebündelt|appcast)"),
    QRegularExpression::CaseInsensitiveOption);

// The texts that speak of the Mac.
QStringList withMacWords(const QStringList& texts) {
    QStringList found;
    for (const QString& text : texts) {
        if (macWords.match(text).hasMatch()) found << text;
    }
    return found;
}

QString listed(const QStringList& texts) { return texts.join(QStringLiteral("\n  ")); }

void addValue(QStringList& texts, const QVariant& value) {
    if (value.userType() == QMetaType::QString)
        texts << value.toString();
    else if (value.userType() == QMetaType::QStringList)
        texts << value.toStringList();
}

// Every text and list of texts an object offers its view.
void addProperties(QStringList& texts, const QObject* object) {
    const QMetaObject* meta = object->metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
        addValue(texts, meta->property(i).read(object));
}

template <typename Gadget>
void addGadget(QStringList& texts, const Gadget& gadget) {
    const QMetaObject& meta = Gadget::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        addValue(texts, meta.property(i).readOnGadget(&gadget));
}

// The texts of every row of a list model, in each of its roles.
void addRows(QStringList& texts, const QAbstractItemModel& model) {
    const auto roles = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        for (auto role = roles.begin(); role != roles.end(); ++role)
            addValue(texts, model.data(model.index(row, 0), role.key()));
    }
}

// What the items under `item` show, visible or not (another tab, a hidden note).
void addItems(QStringList& texts, const QQuickItem* item) {
    for (const char* name : {"text", "title", "placeholderText"}) addValue(texts, item->property(name));
    for (const QQuickItem* child : item->childItems()) addItems(texts, child);
}

QStringList lines(const QByteArray& bytes) { return QString::fromUtf8(bytes).split(u'\n'); }

QByteArray helpOf(const QString& program) {
    QProcess process;
    process.start(program, {QStringLiteral("--help")});
    return process.waitForFinished(30000) ? process.readAllStandardOutput() : QByteArray("(no answer)");
}

}  // namespace

// The check finds the macOS words, which macOS keeps exactly, in both languages.
TEST(LinuxWords, MacOSKeepsItsOwnWordsAndTheCheckFindsThem) {
    const PlatformTexts english(LocalizedStrings(AppLanguage::english), Platform::macOS);
    const PlatformTexts german(LocalizedStrings(AppLanguage::german), Platform::macOS);
    const struct {
        QString shown, expected;
        bool macWord;
    } cases[] = {
        {english.localOnThisComputer(), "Local on this Mac", true},
        {german.localOnThisComputer(), "Lokal auf diesem Mac", true},
        {english.localOnThisComputerSentence(), "Local on this Mac.", true},
        {german.localOnThisComputerSentence(), "Lokal auf diesem Mac.", true},
        {english.showStatusIcon(), "Show Menu Bar Icon", true},
        {german.showStatusIcon(), "Menüleisten-Icon anzeigen", true},
        {english.showStatusIconNote(), "Use this if the Orvane icon was hidden or removed from the menu bar.", true},
        {german.showStatusIconNote(),
         "Nutze das, wenn das Orvane-Icon ausgeblendet oder aus der Menüleiste entfernt wurde.", true},
        {english.startAtLoginNote(), "Available in the bundled signed app.", true},
        {german.startAtLoginNote(), "Verfügbar in der signierten App.", true},
        {english.startAtLoginUnavailable(), "Start at Login works in the bundled app build.", true},
        {german.startAtLoginUnavailable(), "Beim Login starten funktioniert im gebündelten App-Build.", true},
        {english.startAtLoginFailed(), "Start at Login could not be updated in this build.", false},
        {german.startAtLoginFailed(), "Login-Start konnte in diesem Build nicht aktualisiert werden.", false},
        {english.systemLabel(), "Minimum macOS", true},
        {english.systemValue(), "14.0", false},
        {english.updatesReadyNote(), "Automatic updates are ready for signed release builds.", true},
        {german.updatesReadyNote(), "Automatische Updates sind für signierte Release-Builds vorbereitet.", true},
        {english.updatesUnavailableNote(),
         "Automatic updates will be enabled after signing keys and the appcast are configured.", true},
        {german.updatesUnavailableNote(),
         "Automatische Updates werden aktiviert, sobald Signier-Key und Appcast eingerichtet sind.", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, c.expected);
        EXPECT_EQ(macWords.match(c.shown).hasMatch(), c.macWord) << qPrintable(c.shown);
    }
    // macOS always shows its note and its (perhaps disabled) update button.
    EXPECT_TRUE(english.showsStartAtLoginNote(true));
    EXPECT_TRUE(english.showsUpdateButton(false));

    const SettingsTexts settings(LocalizedStrings(AppLanguage::english), Platform::macOS);
    EXPECT_EQ(settings.showMenuBarIcon, "Show Menu Bar Icon");
    EXPECT_EQ(settings.historySubtitle, "Local on this Mac.");
    EXPECT_EQ(settings.minimumSystemLabel, "Minimum macOS");
}

// Both tabs of the window and the history in both install states, with a
// cleaning in the history and its detail open.
TEST(LinuxWords, TheSettingsWindowAndTheHistory) {
    if (buildPlatform == Platform::macOS) GTEST_SKIP() << "the macOS build speaks of the Mac";
    for (const AppLanguage language : bothLanguages) {
        for (const bool installed : {false, true}) {
            SCOPED_TRACE(rawValue(language).toStdString() + (installed ? ", installed" : ", from the build tree"));
            SettingsViewFixture f;
            f.loginItems.installed = installed;
            f.appState.setLanguage(language);
            f.appState.record(threeParametersRemoved());
            f.appState.setLaunchAtLoginEnabled(true);
            ASSERT_TRUE(f.open());

            QStringList texts;
            for (const AppTab tab : allAppTabs()) {
                f.appState.setActiveAppTab(tab);
                addItems(texts, f.window()->contentItem());
            }
            SettingsViewModel model(f.appState, f.updateController);
            addProperties(texts, &model);
            addGadget(texts, model.texts());
            HistoryListModel history(f.appState, f.scheduler, f.scheduler);
            addProperties(texts, &history);
            addRows(texts, history);
            history.showDetails(0);
            ASSERT_NE(history.detail(), nullptr);
            addProperties(texts, history.detail());
            if (!installed) {
                ASSERT_TRUE(f.appState.lastError());
                texts << *f.appState.lastError();
            }

            // The walk reaches the desktop's words: the tray button, the
            // history's line and the update note.
            const PlatformTexts desktop(f.appState.strings());
            for (const QString& text : {desktop.showStatusIcon(), desktop.localOnThisComputerSentence(),
                                        desktop.updatesUnavailableNote(), desktop.startAtLoginNote()})
                EXPECT_TRUE(texts.contains(text)) << qPrintable(text);
            EXPECT_GT(texts.size(), 60);
            EXPECT_TRUE(withMacWords(texts).isEmpty()) << "  " << qPrintable(listed(withMacWords(texts)));
        }
    }
}

// The popover at rest, paused, after a cleaning, and with each Start at Login
// message, which stays whole on its line.
TEST(LinuxWords, ThePopoverInEveryStateWithItsErrorLineWhole) {
    if (buildPlatform == Platform::macOS) GTEST_SKIP() << "the macOS build speaks of the Mac";
    enum class State { rest, paused, cleaned, cannotStartAtLogin, startAtLoginFailed };
    for (const AppLanguage language : bothLanguages) {
        for (const State state :
             {State::rest, State::paused, State::cleaned, State::cannotStartAtLogin, State::startAtLoginFailed}) {
            SCOPED_TRACE(rawValue(language).toStdString() + " state " + std::to_string(int(state)));
            PopoverViewFixture f;
            f.appState.setLanguage(language);
            if (state == State::paused) f.appState.setAutoCleanEnabled(false);
            if (state == State::cleaned) f.appState.record(threeParametersRemoved());
            if (state == State::startAtLoginFailed) {
                f.loginItems.installed = true;
                f.loginItems.succeeds = false;
            }
            if (state == State::cannotStartAtLogin || state == State::startAtLoginFailed)
                f.appState.setLaunchAtLoginEnabled(true);
            ASSERT_TRUE(f.load());
            ASSERT_TRUE(f.openAndSettle());

            QStringList texts;
            addItems(texts, f.root());
            addProperties(texts, &f.model);
            if (state == State::rest)
                EXPECT_TRUE(texts.contains(PlatformTexts(f.appState.strings()).localOnThisComputer()));
            EXPECT_TRUE(withMacWords(texts).isEmpty()) << "  " << qPrintable(listed(withMacWords(texts)));

            if (f.appState.lastError()) {
                const QQuickItem* error = f.item("error");
                ASSERT_NE(error, nullptr);
                EXPECT_TRUE(error->isVisible());
                EXPECT_EQ(error->property("text").toString(), *f.appState.lastError());
                EXPECT_FALSE(error->property("truncated").toBool()) << qPrintable(*f.appState.lastError());
            }
            EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
        }
    }
}

// The tray's menu and tooltip in each state of its switches, and both notices.
TEST(LinuxWords, TheTrayMenuTooltipAndNotices) {
    if (buildPlatform == Platform::macOS) GTEST_SKIP() << "the macOS build speaks of the Mac";
    for (const AppLanguage language : bothLanguages) {
        SCOPED_TRACE(rawValue(language).toStdString());
        SettingsViewFixture f(SettingsViewFixture::Updates::none);
        // The platform's update controller, as the application makes it from
        // a configured feed: Linux has none, so no update entry either.
        UpdateController updates(updateConfiguredInfo());
        MemoryStatusItem item;
        MemoryPopoverPanelFactory panels;
        f.appState.setLanguage(language);
        StatusBarController controller(f.appState, nullptr, f.scheduler, item, panels, nullptr, &updates, nullptr);
        QStringList texts;
        for (const bool on : {true, false}) {
            f.appState.setAutoCleanEnabled(on);
            f.appState.setLaunchAtLoginEnabled(on);
            for (const StatusMenuEntry& entry : controller.contextMenuEntries()) texts << entry.text;
            texts << controller.statusItemToolTip();
        }
        const LinkCleaningResult result = threeParametersRemoved();
        for (const bool warning : {false, true}) {
            const CleanToastViewModel toast(result, warning, f.appState.strings());
            addProperties(texts, &toast);
        }
        EXPECT_GT(texts.size(), 10);
        EXPECT_TRUE(withMacWords(texts).isEmpty()) << "  " << qPrintable(listed(withMacWords(texts)));
    }
}

// What is installed beside the programs, and what they say of themselves.
TEST(LinuxWords, TheProgramsHelpAndTheInstalledTexts) {
    const QString source = QStringLiteral(ORVANE_SOURCE_DIR);
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"orvane --help", helpOf(QStringLiteral(ORVANE_APP_PATH))},
        {"orvane-clean --help", helpOf(QStringLiteral(ORVANE_CLEAN_PATH))},
        {"desktop entry", readFile(source + "/Sources/OrvaneMac/Resources/orvane.desktop")},
        {"metainfo", readFile(QStringLiteral(ORVANE_METAINFO_PATH))},
        {"orvane(1)", readFile(source + "/packaging/orvane.1")},
        {"orvane-clean(1)", readFile(source + "/packaging/orvane-clean.1")},
    };
    for (const auto& c : cases) {
        EXPECT_GT(c.text.size(), 200) << c.what;
        const QStringList found = withMacWords(lines(c.text));
        EXPECT_TRUE(found.isEmpty()) << c.what << ":\n  " << qPrintable(listed(found));
    }
}
