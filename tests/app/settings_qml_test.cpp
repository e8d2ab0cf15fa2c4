// The settings window with its QML view over the real window controller: the
// window's size, title and minimum, hidden rather than destroyed on close and
// centred only when made; the tab bar and the model's active tab both ways;
// the controls writing the model; every shown text switching to German at
// once; the history tab's button and empty state; the keyboard path.
#include "HistoryViewFixture.h"
#include "SettingsViewFixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::tests;

namespace {

QString textOf(const QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// Every text shown by an item under `item` (visible or on another tab).
void collectTexts(const QQuickItem* item, QStringList& texts) {
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty()) texts << text.toString();
    const QVariant title = item->property("title");
    if (title.userType() == QMetaType::QString && !title.toString().isEmpty()) texts << title.toString();
    for (const QQuickItem* child : item->childItems()) collectTexts(child, texts);
}

void typeText(QQuickWindow* window, const QString& text) {
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// Presses the control as the keyboard does: focus, then the space bar.
void press(QQuickWindow* window, QQuickItem* control) {
    ASSERT_NE(control, nullptr);
    control->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
}

}  // namespace

TEST(SettingsWindow, IsMadeOnceCentredAndHiddenOnClose) {
    SettingsViewFixture f;
    EXPECT_EQ(f.window(), nullptr);  // nothing made before it is asked for
    ASSERT_TRUE(f.open());
    QQuickWindow* window = f.window();
    EXPECT_EQ(window->title(), "Orvane");
    EXPECT_EQ(window->size(), QSize(660, 640));
    EXPECT_EQ(window->minimumSize(), QSize(640, 610));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    ASSERT_NE(f.item("settingsView"), nullptr);
    EXPECT_EQ(f.item("settingsView")->size(), QSizeF(660, 640));
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 2);

    // The user moves and resizes it, then closes it: it is only hidden.
    window->setPosition(screen.topLeft() + QPoint(40, 30));
    window->resize(700, 650);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(f.controller.window(), window);

    f.appState.setActiveAppTab(AppTab::cleaning);
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.controller.window(), window);  // the same window, where it was left
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->position(), screen.topLeft() + QPoint(40, 30));
    EXPECT_EQ(window->size(), QSize(700, 650));
    EXPECT_EQ(f.item("tabBar")->property("currentIndex").toInt(), 1);
}

TEST(SettingsWindow, TheTabBarAndTheActiveTabFollowEachOther) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::history);
    ASSERT_TRUE(f.open());
    QQuickItem* tabs = f.item("tabBar");
    QQuickItem* pages = f.item("pages");
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 2);  // opened on the tab asked for
    EXPECT_EQ(pages->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(f.item("historyTab")->isVisible());
    EXPECT_FALSE(f.item("generalTab")->isVisible());

    // Chosen by hand, written back.
    press(f.window(), f.item("tab0"));
    EXPECT_EQ(f.appState.activeAppTab(), AppTab::general);
    EXPECT_TRUE(f.item("generalTab")->isVisible());
    const QPointF cleaning = f.item("tab1")->mapToScene(QPointF(20, 10));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, cleaning.toPoint());
    EXPECT_EQ(f.appState.activeAppTab(), AppTab::cleaning);

    // Asked for from outside while open.
    f.appState.setActiveAppTab(AppTab::history);
    EXPECT_EQ(tabs->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(f.item("historyTab")->isVisible());
}

TEST(SettingsWindow, ControlsWriteTheModelAndEveryTextSwitchesToGerman) {
    SettingsViewFixture f;
    ASSERT_TRUE(f.open());
    QQuickWindow* window = f.window();
    press(window, f.item("autoCleanSwitch"));
    EXPECT_FALSE(f.appState.autoCleanEnabled());
    press(window, f.item("askBeforeCleaningSwitch"));
    EXPECT_TRUE(f.appState.askBeforeCleaningEnabled());
    press(window, f.item("telemetrySwitch"));
    EXPECT_FALSE(f.appState.telemetryEnabled());
    EXPECT_EQ(f.store.valueOf<bool>("telemetryEnabled"), false);
    QQuickItem* themes = f.item("themePicker");
    press(window, SettingsViewFixture::find(themes, "segment0"));
    EXPECT_EQ(f.appState.appTheme(), OrvaneTheme::aurora);
    // Pressing the chosen segment again keeps it chosen.
    press(window, SettingsViewFixture::find(themes, "segment0"));
    EXPECT_EQ(f.appState.appTheme(), OrvaneTheme::aurora);
    EXPECT_TRUE(SettingsViewFixture::find(themes, "segment0")->property("checked").toBool());
    // A change from elsewhere moves the switch.
    f.appState.setAutoCleanEnabled(true);
    EXPECT_TRUE(f.item("autoCleanSwitch")->property("checked").toBool());

    // Every text the view model gives is in the window (on its tab, or in a
    // note or button this state hides), in English and then in German: its
    // settings texts, walked through their meta-object, the tab titles, the
    // pickers' names and the update note; beside them the app info of the
    // bundle and the platform.
    const bool mac = buildPlatform == Platform::macOS;
    const QString systemValue = mac ? QStringLiteral("14.0") : QString::fromLatin1(qVersion());
    const QStringList bundleValues = {"0.1.9", "10", systemValue};
    const SettingsViewModel& model = *f.controller.viewModel();
    const auto expectedTexts = [&] {
        QStringList texts;
        const SettingsTexts words = model.texts();
        const QMetaObject& meta = SettingsTexts::staticMetaObject;
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
            texts << meta.property(i).readOnGadget(&words).toString();
        texts << model.tabTitles() << model.languageNames() << model.themeNames() << model.updateNote();
        return texts;
    };
    const QStringList englishShown = expectedTexts() + bundleValues;

    QStringList english;
    collectTexts(f.window()->contentItem(), english);
    for (const QString& text : englishShown) EXPECT_TRUE(english.contains(text)) << qPrintable(text);

    press(window, SettingsViewFixture::find(f.item("languagePicker"), "segment2"));
    EXPECT_EQ(f.appState.language(), AppLanguage::german);
    const QStringList germanShown = expectedTexts() + bundleValues;
    QStringList german;
    collectTexts(f.window()->contentItem(), german);
    for (const QString& text : germanShown) EXPECT_TRUE(german.contains(text)) << qPrintable(text);
    // Nothing English is left but what both languages write the same.
    QSet<QString> same(bundleValues.begin(), bundleValues.end());
    same << QStringLiteral("0");  // the counters
    for (const QString& text : englishShown)
        if (germanShown.contains(text)) same << text;
    for (const QString& text : english) {
        if (!same.contains(text)) EXPECT_FALSE(german.contains(text)) << qPrintable(text);
    }
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

TEST(SettingsWindow, TheEditorWritesEveryKeystrokeAtOnce) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::cleaning);
    ASSERT_TRUE(f.open());
    QQuickItem* editor = f.item("ignoredDomainsEditor");
    ASSERT_NE(editor, nullptr);
    editor->forceActiveFocus();
    QSignalSpy writes(&f.appState, &AppState::ignoredDomainsTextChanged);
    typeText(f.window(), QStringLiteral("a.org"));
    QTest::keyClick(f.window(), Qt::Key_Return);
    typeText(f.window(), QStringLiteral("B.com"));
    EXPECT_EQ(writes.count(), 11);  // one write per key, no save step
    EXPECT_EQ(f.store.valueOf<QString>("ignoredDomainsText"), "a.org\nB.com");
    EXPECT_EQ(f.appState.ignoredHosts(), (QSet<QString>{"a.org", "b.com"}));
    // The echo from the model leaves the caret where the typing is.
    EXPECT_EQ(editor->property("cursorPosition").toInt(), 11);

    // "Ignore last domain" appends to what is typed.
    f.appState.record(threeParametersRemoved());
    press(f.window(), f.item("ignoreLastDomainButton"));
    EXPECT_EQ(textOf(editor), "a.org\nB.com\nwww.example-shop.com");
}

TEST(SettingsWindow, TheRulesEditorWritesItsKeyAndShowsTheLinesThatAreNotRules) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::cleaning);
    ASSERT_TRUE(f.open());
    QQuickItem* editor = f.item("userRulesEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(f.item("userRuleErrors")->isVisible());
    editor->forceActiveFocus();
    typeText(f.window(), QStringLiteral("sp csd"));
    EXPECT_EQ(f.store.valueOf<QString>("userRulesText"), "sp csd");
    QStringList shown;
    collectTexts(f.item("userRuleErrors"), shown);
    EXPECT_TRUE(f.item("userRuleErrors")->isVisible());
    EXPECT_TRUE(shown.contains("Line 1 (sp csd): a name holds no spaces (one rule per line)"))
        << qPrintable(shown.join('|'));

    for (int i = 0; i < 4; ++i) QTest::keyClick(f.window(), Qt::Key_Backspace);
    typeText(f.window(), QStringLiteral("_csd"));
    EXPECT_EQ(f.appState.userRules().rules, (UserRuleSet{{"", "sp_csd", false}}));
    EXPECT_FALSE(f.item("userRuleErrors")->isVisible());

    press(f.window(), f.item("unwrapRedirectsSwitch"));
    EXPECT_TRUE(f.appState.unwrapRedirectsEnabled());
    EXPECT_EQ(f.store.valueOf<bool>("unwrapRedirectsEnabled"), true);
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

TEST(SettingsWindow, ClearHistoryEmptiesTheListAndKeepsTheCounters) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::history);
    ASSERT_TRUE(f.open());
    QQuickItem* clear = f.item("clearHistoryButton");
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(f.item("historyEmptyState")->isVisible());
    EXPECT_FALSE(f.item("historyList")->isVisible());

    // A cleaning while the window is open shows the list at once.
    f.appState.record(threeParametersRemoved());
    f.appState.record(threeParametersRemoved());
    EXPECT_TRUE(clear->isEnabled());
    EXPECT_FALSE(f.item("historyEmptyState")->isVisible());
    EXPECT_TRUE(f.item("historyList")->isVisible());

    QTest::mouseClick(f.window(), Qt::LeftButton, {}, clear->mapToScene(QPointF(10, 10)).toPoint());
    EXPECT_TRUE(f.appState.historyEntries().isEmpty());
    EXPECT_FALSE(f.store.object("historyEntries").has_value());
    EXPECT_EQ(f.appState.totalCleaned(), 2);
    EXPECT_EQ(f.appState.totalTrackersRemoved(), 6);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(f.item("historyEmptyState")->isVisible());
    EXPECT_FALSE(f.item("historyList")->isVisible());
}

TEST(SettingsWindow, TheUpdateButtonWithAndWithoutAnUpdater) {
    {
        // Without an updater, as every Linux build: there the note says that
        // the package manager updates, and no button waits for keys.
        SettingsViewFixture f;
        ASSERT_TRUE(f.open());
        EXPECT_FALSE(f.item("checkForUpdatesButton")->isEnabled());
        if (buildPlatform == Platform::macOS) {
            EXPECT_TRUE(f.item("checkForUpdatesButton")->isVisible());
            EXPECT_EQ(textOf(f.item("updateNote")),
                      "Automatic updates will be enabled after signing keys and the appcast are configured.");
        } else {
            EXPECT_FALSE(f.item("checkForUpdatesButton")->isVisible());
            EXPECT_TRUE(f.item("updateNote")->isVisible());
            EXPECT_EQ(textOf(f.item("updateNote")),
                      "Updates come as a newer orvane package through the package "
                      "manager; Orvane does not update itself.");
        }
    }
    SettingsViewFixture f(SettingsViewFixture::Updates::withUpdater);
    ASSERT_TRUE(f.open());
    QQuickItem* button = f.item("checkForUpdatesButton");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(textOf(f.item("updateNote")), "Automatic updates are ready for signed release builds.");
    press(f.window(), button);
    EXPECT_EQ(f.updater->checks, 1);
    f.updater->setCanCheck(false);
    EXPECT_FALSE(button->isEnabled());
}

// The note under "Start at Login" in the window: macOS always shows it; Linux
// only while the switch cannot work, and then says what makes it work.
TEST(SettingsWindow, TheStartAtLoginNoteShowsWhereTheSwitchCannotWork) {
    const bool mac = buildPlatform == Platform::macOS;
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "installed" : "from the build tree");
        SettingsViewFixture f;
        f.loginItems.installed = installed;
        f.appState.setLanguage(AppLanguage::german);
        ASSERT_TRUE(f.open());
        QQuickItem* note = f.item("startAtLoginNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->isVisible(), mac || !installed);
        EXPECT_EQ(textOf(note),
                  mac ? "Verfügbar in der signierten App."
                      : "Funktioniert, sobald Orvane installiert ist: als Paket oder mit cmake --install.");
        // A shown note wraps within the form rather than running past it.
        if (note->isVisible()) EXPECT_FALSE(note->property("truncated").toBool());
        EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
    }
}

// Tab walks from the tab bar through every control of the tab shown and
// comes back round; the window starts on the tab bar.
TEST(SettingsWindow, EveryControlIsReachableWithTheTabKey) {
    const struct {
        AppTab tab;
        const char* first;
        std::vector<const char*> controls;
    } cases[] = {
        // Each picker is one stop, at its chosen segment (English, Graphite).
        {AppTab::general,
         "tab0",
         {"autoCleanSwitch", "askBeforeCleaningSwitch", "startAtLoginSwitch", "showMenuBarIconButton", "segment1",
          "segment3", "telemetrySwitch"}},
        {AppTab::cleaning,
         "tab1",
         {"ignoredDomainsEditor", "ignoreLastDomainButton", "userRulesEditor", "unwrapRedirectsSwitch"}},
        {AppTab::history, "tab2", {"tab0", "tab1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SettingsViewFixture f(SettingsViewFixture::Updates::withUpdater);
        f.appState.record(threeParametersRemoved());  // "Clear History" enabled
        f.appState.setActiveAppTab(c.tab);
        ASSERT_TRUE(f.open());
        f.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.window()->activeFocusItem() != nullptr; }));
        EXPECT_EQ(f.window()->activeFocusItem()->objectName(), c.first);

        QStringList visited;
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(f.window(), Qt::Key_Tab);
            const QQuickItem* focused = f.window()->activeFocusItem();
            if (!focused) break;
            visited << focused->objectName();
            if (focused->objectName() == "checkForUpdatesButton") {
                // The last control of the form is in view.
                const QQuickItem* tab = f.item("generalTab");
                const QRectF shown = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
                EXPECT_TRUE(shown.contains(focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()))));
            }
            if (focused->objectName() == c.first) break;
        }
        for (const char* control : c.controls)
            EXPECT_TRUE(visited.contains(control)) << control << " in " << qPrintable(visited.join(' '));
        EXPECT_EQ(visited.value(visited.size() - 1), c.first) << qPrintable(visited.join(' '));
        if (c.tab == AppTab::general) {
            EXPECT_EQ(visited.filter(QRegularExpression("^segment")).size(), 2) << qPrintable(visited.join(' '));
            EXPECT_TRUE(visited.contains("checkForUpdatesButton"));
            // The form scrolled down with the focus.
            EXPECT_GT(
                f.item("generalTab")->property("contentItem").value<QQuickItem*>()->property("contentY").toDouble(), 0);
        }
        if (c.tab == AppTab::history) EXPECT_TRUE(visited.contains("clearHistoryButton"));
    }
}

namespace {

// The focus ring drawn round `control`, if it has one.
const QQuickItem* focusRing(const QQuickItem* control) {
    for (const QQuickItem* item = control; item; item = item->parentItem()) {
        for (const QQuickItem* child : item->childItems()) {
            if (QString::fromLatin1(child->metaObject()->className()).startsWith("FocusRing") &&
                child->property("control").value<QQuickItem*>() == control)
                return child;
            for (const QQuickItem* grandchild : child->childItems()) {
                if (QString::fromLatin1(grandchild->metaObject()->className()).startsWith("FocusRing") &&
                    grandchild->property("control").value<QQuickItem*>() == control)
                    return grandchild;
            }
        }
        if (item == control->parentItem()) break;
    }
    return nullptr;
}

}  // namespace

// A segmented picker is a group of radio buttons for a screen reader, one
// Tab stop, its choice moved with the arrow keys (the model written at each
// step, the focus going along); the tab buttons and the segments show the
// keyboard's focus.
TEST(SettingsWindow, PickersMoveWithTheArrowKeysAndFocusIsShown) {
    SettingsViewFixture f;
    ASSERT_TRUE(f.open());
    f.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
    QQuickItem* picker = f.item("languagePicker");
    QQuickItem* track = SettingsViewFixture::find(picker, "track");
    ASSERT_NE(track, nullptr);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(track);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "App language");
    QAccessibleInterface* segment =
        QAccessible::queryAccessibleInterface(SettingsViewFixture::find(picker, "segment1"));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_EQ(segment->text(QAccessible::Name), "English");
    EXPECT_TRUE(segment->state().checked);

    // The first Tab from the open window rings the tab after the one shown.
    QTest::keyClick(f.window(), Qt::Key_Tab);
    QQuickItem* focused = f.window()->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_TRUE(focused->objectName().startsWith("tab")) << qPrintable(focused->objectName());
    const QQuickItem* ring = focusRing(focused);
    ASSERT_NE(ring, nullptr) << "no focus ring on " << qPrintable(focused->objectName());
    EXPECT_TRUE(ring->isVisible());

    QQuickItem* english = SettingsViewFixture::find(picker, "segment1");
    english->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focusRing(english)->isVisible());
    QTest::keyClick(f.window(), Qt::Key_Right);
    EXPECT_EQ(f.appState.language(), AppLanguage::german);
    EXPECT_EQ(f.window()->activeFocusItem(), SettingsViewFixture::find(picker, "segment2"));
    EXPECT_TRUE(SettingsViewFixture::find(picker, "segment2")->property("checked").toBool());
    EXPECT_FALSE(english->property("checked").toBool());
    QTest::keyClick(f.window(), Qt::Key_Right);  // the last one: stays
    EXPECT_EQ(f.appState.language(), AppLanguage::german);
    QTest::keyClick(f.window(), Qt::Key_Left);
    QTest::keyClick(f.window(), Qt::Key_Left);
    EXPECT_EQ(f.appState.language(), AppLanguage::system);
    EXPECT_EQ(f.window()->activeFocusItem(), SettingsViewFixture::find(picker, "segment0"));
    // The segments keep their place: the names changed language, the items stayed.
    EXPECT_EQ(SettingsViewFixture::find(picker, "segment1"), english);
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}

// The ignored domains wrap, and a text taller than the editor shows its bar.
TEST(SettingsWindow, TheEditorWrapsAndShowsThatItScrolls) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::cleaning);
    QString paragraph;
    for (int i = 0; i < 40; ++i) paragraph += QStringLiteral("a-rather-long-subdomain-%1.example.org ").arg(i);
    f.appState.setIgnoredDomainsText(paragraph);
    ASSERT_TRUE(f.open());
    QQuickItem* editor = f.item("ignoredDomainsEditor");
    QQuickItem* area = f.item("ignoredDomainsArea");
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_GT(editor->property("lineCount").toInt(), 5);  // one line in the text, many on screen
    EXPECT_LE(editor->property("contentWidth").toReal(), editor->width());
    QQuickItem* bar = area->property("ScrollBar.vertical").value<QQuickItem*>();
    if (!bar) {
        for (QQuickItem* child : area->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).contains("ScrollBar") &&
                child->height() > child->width())
                bar = child;
    }
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->property("policy").toInt(), 2);  // always on
}

// A few lines that fit show no bar, in either editor, from the moment the
// window is open.
TEST(SettingsWindow, AnEditorWhoseLinesFitShowsNoBar) {
    SettingsViewFixture f;
    f.appState.setActiveAppTab(AppTab::cleaning);
    f.appState.setIgnoredDomainsText(QStringLiteral("example.org\nintranet.example.com"));
    f.appState.setUserRulesText(QStringLiteral("sp_csd\nshop.example: clever*\nshop example: ref"));
    ASSERT_TRUE(f.open());
    for (const char* name : {"ignoredDomainsArea", "userRulesArea"}) {
        QQuickItem* area = f.item(name);
        ASSERT_NE(area, nullptr) << name;
        QQuickItem* bar = nullptr;
        for (QQuickItem* child : area->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).contains("ScrollBar") &&
                child->height() > child->width())
                bar = child;
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_NE(bar->property("policy").toInt(), 2) << name << ": always on";
        const auto* handle = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(handle, nullptr) << name;
        EXPECT_FALSE(bar->isVisible() && handle->opacity() > 0)
            << name << ": the bar shows, size " << bar->property("size").toReal();
    }
}

namespace {

QQuickWindow* detailSheet() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QStringLiteral("historyDetailSheet") && window->isVisible())
            return qobject_cast<QQuickWindow*>(window);
    }
    return nullptr;
}

}  // namespace

// The history keeps its place and its open sheet while another tab is shown,
// and Tab into a card below the part in sight scrolls the card into view.
TEST(SettingsWindow, TheHistoryOutlivesATabSwitchAndFollowsTheKeyboard) {
    SettingsViewFixture f;
    for (int i = 0; i < 12; ++i) f.appState.record(threeParametersRemoved());
    f.appState.setActiveAppTab(AppTab::history);
    ASSERT_TRUE(f.open());
    f.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window()));
    QQuickItem* cards = f.item("historyCards");
    ASSERT_NE(cards, nullptr);
    const QRectF shown = cards->mapRectToScene(QRectF(0, 0, cards->width(), cards->height()));

    // Tab from the tab bar through the header and the cards.
    bool below = false;
    for (int i = 0; i < 24; ++i) {
        QTest::keyClick(f.window(), Qt::Key_Tab);
        QQuickItem* focused = f.window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (focused->objectName() != "detailsButton" && focused->objectName() != "restoreButton") continue;
        const QRectF at = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
        EXPECT_TRUE(shown.contains(at)) << i << ' ' << qPrintable(focused->objectName()) << " at " << at.y();
        below = below || cards->property("contentY").toReal() > 0;
    }
    EXPECT_TRUE(below) << "the keyboard never went below the first cards";

    // Scrolled, a sheet open, then General and back.
    cards->setProperty("contentY", 400.0);
    QTest::qWait(20);
    QQuickItem* details = nullptr;
    for (QQuickItem* button : HistoryViewFixture::itemsNamed(cards, QStringLiteral("detailsButton")))
        if (button->isVisible() &&
            shown.contains(button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))))
            details = button;
    ASSERT_NE(details, nullptr);
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, details->mapToScene(QPointF(5, 5)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([] { return detailSheet() != nullptr; }, 5000));
    QQuickWindow* sheet = detailSheet();
    const QString entry = f.controller.viewModel()->history()->detail()->entryId();

    f.appState.setActiveAppTab(AppTab::general);
    QTest::qWait(50);
    EXPECT_EQ(detailSheet(), sheet) << "the sheet went with the tab";
    f.appState.setActiveAppTab(AppTab::history);
    QTest::qWait(50);
    EXPECT_EQ(f.item("historyCards"), cards) << "the list was made anew";
    EXPECT_EQ(cards->property("contentY").toReal(), 400.0);
    EXPECT_EQ(detailSheet(), sheet);
    ASSERT_NE(f.controller.viewModel()->history()->detail(), nullptr);
    EXPECT_EQ(f.controller.viewModel()->history()->detail()->entryId(), entry);
    f.controller.viewModel()->history()->closeDetails();
    EXPECT_TRUE(QTest::qWaitFor([] { return detailSheet() == nullptr; }, 5000));
    EXPECT_TRUE(f.warnings.isEmpty()) << qPrintable(f.warningText());
}
