// The application as a screen reader finds it, read from the accessibility
// bus under openbox: every control of the popover, the notice and the
// warning, the settings window and the history named with its role, and the
// popover and the pickers worked from the keyboard and through the reader's
// own actions.
#include "AccessibilityTree.h"

namespace {

// The popover's switch and a check box of the settings window carry this same text, so the name
// alone does not tell the two windows apart; popoverIn() asks for the heading as well. The match
// is exact: when the wording in the application changes, openPopover() finds nothing.
const QString switchName = QStringLiteral("Auto-clean copied links");

// The roles a person works or reads; every one of them needs a name.
bool needsName(const AccessibleNode& node) {
    static const QStringList roles = {QStringLiteral("label"),        QStringLiteral("heading"),
                                      QStringLiteral("push button"),  QStringLiteral("check box"),
                                      QStringLiteral("radio button"), QStringLiteral("page tab"),
                                      QStringLiteral("text"),         QStringLiteral("alert message")};
    // Nodes that are not on screen are passed over, so unnamed() says nothing about hidden tabs;
    // the settings test has its own check for those.
    return roles.contains(node.role) && node.has(QStringLiteral("showing"));
}
// Gives the role of each showing node whose name is empty or only blanks, one entry per node.
// Tests compare the result with an empty list, so a failure prints the roles at fault instead of a
// bare false.
QStringList unnamed(const AccessibleNode& tree) {
    QStringList found;
    for (const AccessibleNode* node : tree.all(needsName))
        if (node->name.trimmed().isEmpty()) found << node->role;
    return found;
}

// Drives the application from outside: the tray icon is clicked, keys are pressed, and the outcome
// is read back from the accessibility tree, the window list and the stored preferences. launch()
// has to come first, as openPopover() clicks where launch() found the icon. A tree is a snapshot:
// after an action the tests read a new one instead of asking the old nodes again.
class Accessible : public AccessibleDesktop {
protected:
    void SetUp() override {
        AccessibleDesktop::SetUp();
        // A skip or a failed assertion inside the base SetUp() returns from that function alone.
        // Without this check the window manager would be started on a desktop that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        startOpenbox();
    }
    // Returns void because ASSERT_TRUE needs that. A failure here ends launch() but not the test
    // that called it, which is why each test asks HasFatalFailure() right after.
    void launch() {
        startApp();
        icon = waitForTrayIcon();
        ASSERT_TRUE(icon) << "no tray icon";
    }

    // The open popover's window in the tree, once its switch is on screen.
    std::optional<AccessibleNode> openPopover(int height) {
        // The middle of the icon, with integer division: an icon 22 wide at x = 100 is clicked at
        // x = 111.
        click(icon->x + icon->width / 2, icon->y + icon->height / 2);
        // The popover is recognised by its size. The width is 306 in both layouts; the height
        // tells them apart, 386 while nothing has been cleaned and 536 once there is a last
        // cleaning. A change of layout has to be followed in the callers.
        const std::optional<WindowFrame> window = waitForWindow(306, height);
        if (!window) return std::nullopt;
        // The result is dropped on purpose of the flow here: a window that does not turn active in
        // time still goes on to the lookup in the tree, which decides what is returned.
        eventually([&] { return isActiveWindow(window->id); });
        return popoverIn(treeWhen(isShownSwitch));
    }
    // Static, so that it can be handed as a plain predicate to both treeWhen() and all(). The
    // state is part of the test because a control can be in the tree without being on screen.
    static bool isShownSwitch(const AccessibleNode& node) {
        return node.role == QLatin1String("check box") && node.name == switchName &&
               node.has(QStringLiteral("showing"));
    }
    // The frame that holds the popover's heading.
    static std::optional<AccessibleNode> popoverIn(const AccessibleNode& tree) {
        // Looks at the top-level windows only and wants both the heading and the showing switch.
        // The window is returned as a copy, since the tree passed in is a temporary in both
        // callers.
        for (const AccessibleNode& window : tree.children)
            if (window.find(QStringLiteral("heading"), QStringLiteral("Orvane")) &&
                !window.all(isShownSwitch).isEmpty())
                return window;
        return std::nullopt;
    }
    // The popover as it is read now.
    std::optional<AccessibleNode> popoverNow() { return popoverIn(treeWhen(isShownSwitch, 2000)); }

    // The settings window through a second launch, once its tabs are on screen.
    AccessibleNode openSettings() {
        // The application is already running when this is called, so the second process makes the
        // first one show its settings. Nothing is asserted here: callers find out from their own
        // lookups in the returned tree whether the window came up.
        start(appPath, {});
        return treeWhen([](const AccessibleNode& node) {
            return node.role == QLatin1String("page tab") && node.has(QStringLiteral("showing"));
        });
    }

    // An absent node and a hidden one both give false, so an EXPECT_FALSE on this holds whether
    // the control was left out of the tree or merely not shown.
    bool showing(const AccessibleNode& tree, const QString& role, const QString& name) {
        const AccessibleNode* node = tree.find(role, name);
        return node && node->has(QStringLiteral("showing"));
    }
    // Waits until the tree holds a showing node of that role and name, focused when asked.
    bool eventuallyShows(const QString& role, const QString& name, const QString& state = {}) {
        const AccessibleNode tree = treeWhen(
            [&](const AccessibleNode& node) {
                // An empty state asks for nothing beyond role, name and being on screen. Otherwise
                // all four must hold for the same node at the same time, for example the History
                // tab being both showing and "checked".
                return node.role == role && node.name == name && node.has(QStringLiteral("showing")) &&
                       (state.isEmpty() || node.has(state));
            },
            patienceMs);
        // treeWhen() hands back a tree even when its time ran out, so the condition is checked
        // again on the node. The dump is printed only on failure, to show what the reader found
        // instead.
        const AccessibleNode* node = tree.find(role, name);
        if (node && node->has(QStringLiteral("showing")) && (state.isEmpty() || node->has(state))) return true;
        std::printf("the tree:\n%s", qPrintable(tree.dump()));
        return false;
    }

    // Empty until launch() has found the tray icon. openPopover() dereferences it without a check,
    // so it relies on the test having stopped when launch() failed.
    std::optional<WindowFrame> icon;
};

// The empty popover: every control and text read with its role and name; the
// switch a check box, turned off by the reader's Toggle.
TEST_F(Accessible, ThePopoverNamesEveryControl) {
    launch();
    // The assertion in launch() only left launch(); without this return the test would go on with
    // an empty icon.
    if (HasFatalFailure()) return;
    const std::optional<AccessibleNode> popover = openPopover(386);
    ASSERT_TRUE(popover) << "no popover in the tree";
    std::printf("%s", qPrintable(popover->dump()));

    EXPECT_EQ(popover->name, QStringLiteral("Orvane"));
    const AccessibleNode* toggle = popover->find(QStringLiteral("check box"), switchName);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->has(QStringLiteral("checked")));
    EXPECT_TRUE(toggle->has(QStringLiteral("focusable")));
    // A fresh start: nothing cleaned yet, so all three counters read 0 and the last cleaning is a
    // placeholder text.
    for (const char* label : {"Active", "Protected", "Links: 0", "Removed: 0", "Today: 0", "Last", "Waiting for link"})
        EXPECT_TRUE(showing(*popover, QStringLiteral("label"), QString::fromUtf8(label))) << label;
    // Without a last cleaning there is no History button to find.
    EXPECT_FALSE(showing(*popover, QStringLiteral("push button"), QStringLiteral("History")));
    EXPECT_EQ(unnamed(*popover), QStringList());

    ASSERT_TRUE(reader->doAction(*toggle, QStringLiteral("Toggle")));
    EXPECT_TRUE(eventually([&] {
        // Kept in a local so that the node pointer taken from it stays valid to the end of the
        // lambda. A popover or switch missing from this reading gives null and counts as not yet.
        const std::optional<AccessibleNode> now = popoverNow();
        const AccessibleNode* read = now ? now->find(QStringLiteral("check box"), switchName) : nullptr;
        return read && !read->has(QStringLiteral("checked")) &&
               showing(*now, QStringLiteral("label"), QStringLiteral("Paused"));
    })) << "the switch did not turn off";
    // Stored values are wrapped in an object under their type, here {"bool": false}. A missing key
    // yields an undefined value, which does not equal false, so this passes only once the setting
    // has really been written.
    EXPECT_TRUE(eventually(
        [&] { return preferences().values.value("autoCleanEnabled").toObject().value("bool") == QJsonValue(false); }));
}

// After a cleaning: the links before and after, the count and the History
// button, which the reader's Press opens.
TEST_F(Accessible, ThePopoverReadsTheLastCleaningAndItsHistoryButtonWorks) {
    launch();
    if (HasFatalFailure()) return;
    copy(trackedLink);
    // The cleaning has to be finished before the popover is opened, because the taller layout
    // awaited below depends on it.
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    const std::optional<AccessibleNode> popover = openPopover(536);
    ASSERT_TRUE(popover) << "no popover in the tree";
    std::printf("%s", qPrintable(popover->dump()));

    // One link with two trackers in it: the links counter goes to 1 while the removed counter goes
    // to 2, so a mix-up of the two would show.
    for (const QString& label : {QStringLiteral("Cleaned"), QStringLiteral("2 removed"), QStringLiteral("Links: 1"),
                                 QStringLiteral("Removed: 2"), QStringLiteral("Today: 1"),
                                 QStringLiteral("Before: ") + trackedLink, QStringLiteral("After: ") + cleanedLink})
        EXPECT_TRUE(showing(*popover, QStringLiteral("label"), label)) << label.toStdString();
    EXPECT_EQ(unnamed(*popover), QStringList());
    const AccessibleNode* history = popover->find(QStringLiteral("push button"), QStringLiteral("History"));
    ASSERT_TRUE(history && history->has(QStringLiteral("showing"))) << "no History button";

    ASSERT_TRUE(reader->doAction(*history, QStringLiteral("Press")));
    // For a page tab "checked" means the selected one. The tab being on screen would not be
    // enough, as it also shows while another tab is selected.
    EXPECT_TRUE(eventuallyShows(QStringLiteral("page tab"), QStringLiteral("History"), QStringLiteral("checked")))
        << "the history did not open";
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 536); })) << "the popover stays";
}

// The keyboard alone: Tab reaches the switch, Space and Enter turn it, Tab
// goes on to the History button, Enter opens the history.
TEST_F(Accessible, ThePopoverIsWorkedByTheKeyboard) {
    launch();
    if (HasFatalFailure()) return;
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    ASSERT_TRUE(openPopover(536)) << "no popover in the tree";

    pressKeys(QStringLiteral("Tab"));
    // Waiting for the focus before the next key matters: a Space sent too early would not reach
    // the switch.
    ASSERT_TRUE(eventuallyShows(QStringLiteral("check box"), switchName, QStringLiteral("focused")));
    pressKeys(QStringLiteral("space"));
    EXPECT_TRUE(eventually([&] {
        const std::optional<AccessibleNode> now = popoverNow();
        const AccessibleNode* read = now ? now->find(QStringLiteral("check box"), switchName) : nullptr;
        return read && !read->has(QStringLiteral("checked"));
    })) << "Space did not turn the switch off";
    // Starts from the off state just awaited, so Enter has to turn the switch back on. Sent before
    // Space had taken effect, the two keys could not be told apart.
    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(eventually([&] {
        const std::optional<AccessibleNode> now = popoverNow();
        const AccessibleNode* read = now ? now->find(QStringLiteral("check box"), switchName) : nullptr;
        return read && read->has(QStringLiteral("checked"));
    })) << "Enter did not turn the switch on";

    // The switch still holds the focus after Space and Enter, so a single Tab leads on to the
    // History button.
    pressKeys(QStringLiteral("Tab"));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("push button"), QStringLiteral("History"), QStringLiteral("focused")));
    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("page tab"), QStringLiteral("History"), QStringLiteral("checked")))
        << "Enter on History did not open the history";
}

TEST_F(Accessible, EscapeClosesThePopover) {
    launch();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(openPopover(386)) << "no popover in the tree";
    pressKeys(QStringLiteral("Escape"));
    EXPECT_TRUE(eventually([&] { return !visibleWindow(306, 386); })) << "Escape left the popover open";
}

// The notice and the ask-first warning: an alert with its title, the count
// and the link read as labels; the warning's Clean button pressed by the reader.
TEST_F(Accessible, TheNoticeAndTheWarningAreRead) {
    // Written before launch(), so that the application starts with asking first already on and the
    // copy below meets the warning.
    writePreferences({{"askBeforeCleaningEnabled", tagged("bool", true)}});
    launch();
    if (HasFatalFailure()) return;
    copy(trackedLink);
    ASSERT_TRUE(eventuallyShows(QStringLiteral("alert message"), QStringLiteral("Trackers found")));
    // Read anew once the button is there, and kept in a local because the alert and the button
    // below are references into it.
    const AccessibleNode tree = treeWith(QStringLiteral("push button"), QStringLiteral("Clean Link"));
    const QList<const AccessibleNode*> alerts = tree.withRole(QStringLiteral("alert message"));
    ASSERT_FALSE(alerts.isEmpty());
    const AccessibleNode& warning = *alerts.first();
    std::printf("%s", qPrintable(warning.dump()));
    EXPECT_TRUE(showing(warning, QStringLiteral("label"), QStringLiteral("Trackers found")));
    EXPECT_TRUE(showing(warning, QStringLiteral("label"), QStringLiteral("2 removed")));
    // Only the beginning of the link is compared, so the test does not depend on how the rest of
    // it is displayed.
    EXPECT_FALSE(warning
                     .all([](const AccessibleNode& node) {
                         return node.role == QLatin1String("label") &&
                                node.name.startsWith(QStringLiteral("https://shop.example.org/"));
                     })
                     .isEmpty())
        << "the link is not read";
    EXPECT_EQ(unnamed(warning), QStringList());
    const AccessibleNode* clean = warning.find(QStringLiteral("push button"), QStringLiteral("Clean Link"));
    ASSERT_TRUE(clean);
    // While the warning waits for an answer the clipboard must still hold the tracked link; the
    // cleaning comes from the Press that follows.
    EXPECT_EQ(clipboardText(), trackedLink);
    ASSERT_TRUE(reader->doAction(*clean, QStringLiteral("Press")));
    EXPECT_TRUE(waitForClipboard(cleanedLink)) << clipboardText().toStdString();

    // The notice of a cleaning done at once (asking first turned off by the settings' switch).
    const AccessibleNode settings = openSettings();
    const AccessibleNode* ask = settings.find(QStringLiteral("check box"), QStringLiteral("Ask before cleaning"));
    ASSERT_TRUE(ask);
    ASSERT_TRUE(reader->doAction(*ask, QStringLiteral("Toggle")));
    // The next copy has to wait until the changed setting is stored, or it could still be met with
    // the warning.
    ASSERT_TRUE(eventually([&] {
        return preferences().values.value("askBeforeCleaningEnabled").toObject().value("bool") == QJsonValue(false);
    }));
    QThread::msleep(momentLaterMs);
    // One more parameter makes this text differ from the first copy, yet the expected result is
    // the same link, as gclid is removed too.
    copy(trackedLink + QStringLiteral("&gclid=2"));
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("alert message"), QStringLiteral("Cleaned")));
}

// The settings window: every control named, switches as check boxes, the
// pickers as named groups of radio buttons, counters with their captions,
// the ignored-domains editor named.
TEST_F(Accessible, TheSettingsWindowNamesEveryControl) {
    launch();
    if (HasFatalFailure()) return;
    const AccessibleNode tree = openSettings();
    std::printf("%s", qPrintable(tree.dump()));

    for (const char* tab : {"General", "Cleaning", "History"})
        EXPECT_TRUE(tree.find(QStringLiteral("page tab"), QString::fromUtf8(tab))) << tab;
    // Searched with find() and not showing(), since controls on tabs that are not selected are in
    // the tree without being on screen.
    for (const char* toggle :
         {"Auto-clean copied links", "Ask before cleaning", "Start at Login", "Share anonymous usage data"})
        EXPECT_TRUE(tree.find(QStringLiteral("check box"), QString::fromUtf8(toggle))) << toggle;
    // The choices stand in the order the reader meets them; the lists are compared with their
    // order, so a rearranged picker fails.
    const std::pair<const char*, QStringList> pickers[] = {
        {"App language", {QStringLiteral("System"), QStringLiteral("English"), QStringLiteral("German")}},
        {"Theme",
         {QStringLiteral("Aurora"), QStringLiteral("Ocean"), QStringLiteral("Light"), QStringLiteral("Graphite")}},
    };
    for (const auto& [title, choices] : pickers) {
        // A plain label may bear the same text as the group. Asking for radio buttons below the
        // node leaves it out, and exactly one match must remain.
        const QList<const AccessibleNode*> groups = tree.all([&](const AccessibleNode& node) {
            return node.name == QString::fromUtf8(title) && !node.withRole(QStringLiteral("radio button")).isEmpty();
        });
        ASSERT_EQ(groups.size(), 1) << "no group of radio buttons named " << title;
        QStringList names;
        int checked = 0;
        for (const AccessibleNode* choice : groups.first()->withRole(QStringLiteral("radio button"))) {
            names << choice->name;
            // Adds 0 or 1 for each choice. With Graphite selected the Theme group gives 0 + 0 + 0
            // + 1 = 1; two selected choices or none would fail.
            checked += choice->has(QStringLiteral("checked"));
        }
        EXPECT_EQ(names, choices) << title;
        EXPECT_EQ(checked, 1) << title;
    }
    // The counters: one label each, the caption with its number.
    for (const char* caption : {"Links cleaned", "Trackers removed", "Cleaned today"}) {
        EXPECT_FALSE(tree.all([&](const AccessibleNode& node) {
                             return node.role == QLatin1String("label") &&
                                    node.name.startsWith(QString::fromUtf8(caption)) && node.name.endsWith(u'0');
                         })
                         .isEmpty())
            << caption;
    }
    const AccessibleNode* editor = tree.find(QStringLiteral("text"), QStringLiteral("Ignored Domains"));
    ASSERT_TRUE(editor) << "the ignored-domains editor has no name";
    EXPECT_TRUE(editor->has(QStringLiteral("editable")));
    // Hidden tabs are in the tree too: none of them has a control without a name.
    const QList<const AccessibleNode*> nameless = tree.all([](const AccessibleNode& node) {
        // Not unnamed(), which looks at showing nodes only. This list leaves out labels, headings
        // and alerts and keeps to what a person operates.
        static const QStringList roles = {QStringLiteral("push button"), QStringLiteral("check box"),
                                          QStringLiteral("radio button"), QStringLiteral("page tab"),
                                          QStringLiteral("text")};
        return roles.contains(node.role) && node.name.trimmed().isEmpty();
    });
    // The text after the macro is evaluated only when the expectation fails. The list then has an
    // entry, so the null default is not dereferenced.
    EXPECT_TRUE(nameless.isEmpty()) << "a " << nameless.value(0, nullptr)->role.toStdString() << " without a name";
}

// The arrow keys move a picker's choice and the focus with it.
TEST_F(Accessible, TheArrowKeysMoveAPickersChoice) {
    launch();
    if (HasFatalFailure()) return;
    const AccessibleNode tree = openSettings();
    const AccessibleNode* graphite = tree.find(QStringLiteral("radio button"), QStringLiteral("Graphite"));
    // The arrow keys below count from Graphite, the last of the four themes, so the test stops
    // here if the start is another one.
    ASSERT_TRUE(graphite && graphite->has(QStringLiteral("checked")));
    ASSERT_TRUE(reader->doAction(*graphite, QStringLiteral("SetFocus")));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("radio button"), QStringLiteral("Graphite"), QStringLiteral("focused")));

    // The order is Aurora, Ocean, Light, Graphite: Left goes from the fourth to the third, and
    // Right returns to the fourth.
    pressKeys(QStringLiteral("Left"));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("radio button"), QStringLiteral("Light"), QStringLiteral("checked")));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("radio button"), QStringLiteral("Light"), QStringLiteral("focused")));
    EXPECT_TRUE(eventually([&] {
        // The preferences hold the theme in lower case under "string", unlike the capitalised name
        // that the reader hears.
        return preferences().values.value("appTheme").toObject().value("string") == QJsonValue("light");
    })) << QJsonDocument(preferences().values).toJson().toStdString();
    pressKeys(QStringLiteral("Right"));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("radio button"), QStringLiteral("Graphite"), QStringLiteral("checked")));

    // The reader's own Toggle chooses as a click does.
    const AccessibleNode now = treeWith(QStringLiteral("radio button"), QStringLiteral("Ocean"));
    const AccessibleNode* ocean = now.find(QStringLiteral("radio button"), QStringLiteral("Ocean"));
    ASSERT_TRUE(ocean);
    ASSERT_TRUE(reader->doAction(*ocean, QStringLiteral("Toggle")));
    EXPECT_TRUE(eventually(
        [&] { return preferences().values.value("appTheme").toObject().value("string") == QJsonValue("ocean"); }));
    EXPECT_TRUE(eventuallyShows(QStringLiteral("radio button"), QStringLiteral("Ocean"), QStringLiteral("checked")));
}

}  // namespace

namespace {

// The history: each entry's count, links and buttons named; "Details" opens
// the sheet, whose texts and buttons are named too.
TEST_F(Accessible, TheHistoryAndItsDetailSheetNameEveryControl) {
    launch();
    if (HasFatalFailure()) return;
    copy(trackedLink);
    ASSERT_TRUE(waitForClipboard(cleanedLink));
    const AccessibleNode settings = openSettings();
    const AccessibleNode* tab = settings.find(QStringLiteral("page tab"), QStringLiteral("History"));
    ASSERT_TRUE(tab);
    // The tab is only focused through the reader; the Space that follows is what selects it, once
    // the focus is confirmed.
    ASSERT_TRUE(reader->doAction(*tab, QStringLiteral("SetFocus")));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("page tab"), QStringLiteral("History"), QStringLiteral("focused")));
    pressKeys(QStringLiteral("space"));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("push button"), QStringLiteral("Details")));
    // The earlier tree was read before the tab changed, so the entries are looked up in a new one.
    const AccessibleNode tree = treeWith(QStringLiteral("push button"), QStringLiteral("Details"));
    std::printf("%s", qPrintable(tree.dump()));
    // The count and the list of names belong together: utm_source and fbclid are the 2 removed.
    for (const QString& label : {QStringLiteral("2 removed"), QStringLiteral("Before: ") + trackedLink,
                                 QStringLiteral("After: ") + cleanedLink, QStringLiteral("utm_source, fbclid")})
        EXPECT_TRUE(showing(tree, QStringLiteral("label"), label)) << label.toStdString();
    for (const char* button : {"Clear History", "Restore Original", "Copy Clean Link"})
        EXPECT_TRUE(showing(tree, QStringLiteral("push button"), QString::fromUtf8(button))) << button;
    EXPECT_EQ(unnamed(tree), QStringList());

    const AccessibleNode* details = tree.find(QStringLiteral("push button"), QStringLiteral("Details"));
    ASSERT_TRUE(details);
    ASSERT_TRUE(reader->doAction(*details, QStringLiteral("SetFocus")));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("push button"), QStringLiteral("Details"), QStringLiteral("focused")));
    pressKeys(QStringLiteral("space"));
    ASSERT_TRUE(eventuallyShows(QStringLiteral("push button"), QStringLiteral("Close")));
    const AccessibleNode withSheet = treeWith(QStringLiteral("push button"), QStringLiteral("Close"));
    // Every node that has the Close button somewhere below it matches, its outer containers
    // included. The root holds everything and is ruled out by its path; otherwise it could be
    // taken for the sheet.
    const QList<const AccessibleNode*> sheets = withSheet.all([](const AccessibleNode& node) {
        return node.find(QStringLiteral("push button"), QStringLiteral("Close")) &&
               node.path != QLatin1String("/org/a11y/atspi/accessible/root");
    });
    ASSERT_FALSE(sheets.isEmpty());
    const AccessibleNode& sheet = *sheets.first();
    std::printf("%s", qPrintable(sheet.dump()));
    for (const char* text : {"Before", "After"}) {
        // The links in the sheet are text fields and not labels, so they are found by their
        // caption and must be marked read-only, where the ignored-domains editor is editable.
        const AccessibleNode* block = sheet.find(QStringLiteral("text"), QString::fromUtf8(text));
        EXPECT_TRUE(block && block->has(QStringLiteral("read-only"))) << text;
    }
    // The history entry behind the sheet has buttons named Restore Original and Copy Clean Link as
    // well, so the search starts from the sheet and not from the whole tree.
    for (const char* button : {"Close", "Restore Original", "Copy Clean Link"})
        EXPECT_TRUE(showing(sheet, QStringLiteral("push button"), QString::fromUtf8(button))) << button;
    EXPECT_EQ(unnamed(sheet), QStringList());
}

}  // namespace
