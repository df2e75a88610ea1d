// Tests of the platform choice: the session's environment in, the platform asked of Qt out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "vcl/PlatformChoice.h"

namespace {

struct Case {
    const char* name;
    vcl::SessionEnvironment environment;
    std::optional<std::string> platform;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PlatformChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(PlatformChoiceTest, ChoosesX11WhereTheSessionOffersIt) {
    EXPECT_EQ(vcl::chosenPlatform(GetParam().environment), GetParam().platform);
}

// Fields: QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlatformChoiceTest,
    testing::Values(Case{"GNOME_or_KDE_on_Wayland_with_XWayland", {"", ":0", "wayland-0", "wayland"}, "xcb;wayland"},
                    Case{"XWayland_without_a_session_type", {"", ":1", "wayland-1", ""}, "xcb;wayland"},
                    Case{"Wayland_session_on_the_default_socket", {"", ":0", "", "wayland"}, "xcb;wayland"},
                    Case{"X11_session", {"", ":0", "", "x11"}, "xcb"},
                    Case{"X_server_alone", {"", ":99", "", ""}, "xcb"},
                    Case{"Wayland_alone", {"", "", "wayland-0", "wayland"}, std::nullopt},
                    Case{"Wayland_socket_alone", {"", "", "wl-test", ""}, std::nullopt},
                    Case{"no_display_at_all", {"", "", "", ""}, std::nullopt},
                    Case{"tty_session_type", {"", "", "", "tty"}, std::nullopt},
                    Case{"user_names_Wayland", {"wayland", ":0", "wayland-0", "wayland"}, std::nullopt},
                    Case{"user_names_X11", {"xcb", ":0", "wayland-0", "wayland"}, std::nullopt},
                    Case{"user_names_offscreen", {"offscreen", ":0", "", "x11"}, std::nullopt},
                    Case{"user_names_a_list", {"wayland;xcb", ":0", "wayland-0", ""}, std::nullopt},
                    Case{"empty_platform_counts_as_unset", {"", ":0", "wayland-0", "wayland"}, "xcb;wayland"}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Sets or unsets variables of the environment for a test and puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            set(name, value ? value->c_str() : nullptr);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const char* name, const char* value) {
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(SessionEnvironmentTest, ReadsTheFourVariables) {
    const ScopedEnvironment session({{"QT_QPA_PLATFORM", "offscreen"},
                                     {"DISPLAY", ":7"},
                                     {"WAYLAND_DISPLAY", "wl-7"},
                                     {"XDG_SESSION_TYPE", "x11"}});
    const vcl::SessionEnvironment read = vcl::currentSessionEnvironment();
    EXPECT_EQ(read.qtPlatform, "offscreen");
    EXPECT_EQ(read.x11Display, ":7");
    EXPECT_EQ(read.waylandDisplay, "wl-7");
    EXPECT_EQ(read.sessionType, "x11");
}

TEST(SessionEnvironmentTest, AnUnsetVariableIsEmpty) {
    const ScopedEnvironment session({{"QT_QPA_PLATFORM", nullptr},
                                     {"DISPLAY", nullptr},
                                     {"WAYLAND_DISPLAY", nullptr},
                                     {"XDG_SESSION_TYPE", nullptr}});
    const vcl::SessionEnvironment read = vcl::currentSessionEnvironment();
    EXPECT_EQ(read.qtPlatform, "");
    EXPECT_EQ(read.x11Display, "");
    EXPECT_EQ(read.waylandDisplay, "");
    EXPECT_EQ(read.sessionType, "");
}

}  // namespace
