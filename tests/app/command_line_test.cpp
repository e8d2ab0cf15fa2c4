// Whether there is a display to watch, decided from the display variables and
// an X11 probe that the cases answer themselves.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace orvane;

namespace {

// Each row gives the two display values, the answer the probe will give, how the message must
// begin, and whether the probe may run at all. The fourth row shows why the last column is needed:
// its probe would answer true, but with an empty DISPLAY it must not be asked, and the Wayland
// message comes regardless.
TEST(CommandLine, MissingDisplayAsksX11OnlyWhenItIsTheWayIn) {
    const struct {
        std::string x11;
        std::string wayland;
        bool x11Answers;
        std::optional<std::string> problemStart;  // nothing: there is a display
        bool probed;
    } cases[] = {
        {"", "", true, "neither DISPLAY nor WAYLAND_DISPLAY is set", false},
        {":0", "", true, std::nullopt, true},
        {":0", "", false, "no X server accepts a connection at DISPLAY=:0;", true},
        {"", "wayland-0", true, "this Wayland session has no XWayland", false},
        {":1", "wayland-0", true, std::nullopt, true},
        {":1", "wayland-0", false, "no X server accepts a connection at DISPLAY=:1 (the XWayland", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("DISPLAY='" + c.x11 + "' WAYLAND_DISPLAY='" + c.wayland + "'");
        // Stays empty unless the callback runs, so the comparison at the end of the loop checks
        // both that the probe ran and that it was handed the X11 value rather than the Wayland
        // one.
        std::optional<std::string> probed;
        const auto problem = CommandLine::missingDisplay(c.x11, c.wayland, [&](std::string_view display) {
            probed = std::string(display);
            return c.x11Answers;
        });
        EXPECT_EQ(problem.has_value(), c.problemStart.has_value()) << problem.value_or("no problem");
        if (problem && c.problemStart) {
            EXPECT_TRUE(problem->starts_with(*c.problemStart)) << *problem;
        }
        EXPECT_EQ(probed, c.probed ? std::optional(c.x11) : std::nullopt);
    }
}

TEST(CommandLine, X11ProbeFindsNoServerAtAnUnusedDisplay) {
    // Uses the real probe, so the case holds only while no X server on the machine serves display
    // 9317.
    EXPECT_FALSE(CommandLine::x11Answers(":9317"));
    EXPECT_FALSE(CommandLine::x11Answers("not a display"));
}

}  // namespace
