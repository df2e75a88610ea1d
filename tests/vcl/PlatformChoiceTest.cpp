// Tests of the platform choice: the session's environment in, the platform asked of Qt out.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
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

// Fields: QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_RUNTIME_DIR.
INSTANTIATE_TEST_SUITE_P(
    Sessions, PlatformChoiceTest,
    testing::Values(
        Case{"GNOME_or_KDE_on_Wayland_with_XWayland", {"", ":0", "wayland-0", "wayland", ""}, "xcb;wayland"},
        Case{"XWayland_without_a_session_type", {"", ":1", "wayland-1", "", ""}, "xcb;wayland"},
        Case{"Wayland_session_on_the_default_socket", {"", ":0", "", "wayland", ""}, "xcb;wayland"},
        Case{"X11_session", {"", ":0", "", "x11", ""}, "xcb"}, Case{"X_server_alone", {"", ":99", "", "", ""}, "xcb"},
        Case{"Wayland_alone", {"", "", "wayland-0", "wayland", ""}, std::nullopt},
        Case{"Wayland_socket_alone", {"", "", "wl-test", "", ""}, std::nullopt},
        Case{"no_display_at_all", {"", "", "", "", ""}, std::nullopt},
        Case{"tty_session_type", {"", "", "", "tty", ""}, std::nullopt},
        Case{"user_names_Wayland", {"wayland", ":0", "wayland-0", "wayland", ""}, std::nullopt},
        Case{"user_names_X11", {"xcb", ":0", "wayland-0", "wayland", ""}, std::nullopt},
        Case{"user_names_offscreen", {"offscreen", ":0", "", "x11", ""}, std::nullopt},
        Case{"user_names_a_list", {"wayland;xcb", ":0", "wayland-0", "", ""}, std::nullopt},
        Case{"empty_platform_counts_as_unset", {"", ":0", "wayland-0", "wayland", ""}, "xcb;wayland"}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// A runtime directory of the test's own with two Wayland sockets: one a server listens on, one whose server is gone.
class RuntimeDirectory {
public:
    RuntimeDirectory() : listening_(listen("wayland-live")) { ::close(listen("wayland-gone")); }
    ~RuntimeDirectory() { ::close(listening_); }
    RuntimeDirectory(const RuntimeDirectory&) = delete;
    RuntimeDirectory& operator=(const RuntimeDirectory&) = delete;

    [[nodiscard]] std::string path() const { return directory_.path().string(); }

private:
    [[nodiscard]] int listen(const std::string& name) const {
        const std::string socketPath = directory_.file(name);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket, 1) != 0) {
            throw std::runtime_error("cannot listen on " + socketPath);
        }
        return socket;
    }

    TempDir directory_;
    int listening_;
};

struct DisplayCase {
    const char* name;
    // As SessionEnvironment, with "RUNTIME" in WAYLAND_DISPLAY and XDG_RUNTIME_DIR for the test's runtime directory.
    vcl::SessionEnvironment environment;
    std::optional<std::string> message;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(MissingDisplayTest, SaysSoWhereQtWouldFindNoDisplay) {
    const RuntimeDirectory runtime;
    vcl::SessionEnvironment environment = GetParam().environment;
    for (std::string* field : {&environment.waylandDisplay, &environment.runtimeDirectory}) {
        if (const std::string::size_type at = field->find("RUNTIME"); at != std::string::npos) {
            field->replace(at, std::strlen("RUNTIME"), runtime.path());
        }
    }
    EXPECT_EQ(vcl::missingDisplay(environment), GetParam().message);
}

const std::string anywhere = "no display found; set DISPLAY (an X server) or WAYLAND_DISPLAY";
const std::string onX = "no display found; set DISPLAY (an X server)";
// No X server listens on a display of this number, nor on one of this name.
const std::string gone =
    "no display found (no X server answers at :65001); set DISPLAY (an X server) or WAYLAND_DISPLAY";
// Nothing listens on TCP port 6000 + 59000 here, where an X server of this number would.
const std::string nowhere =
    "no display found (no X server answers at 127.0.0.1:59000); set DISPLAY (an X server) or WAYLAND_DISPLAY";

const std::string nothingAt =
    "no display found (no X server answers at nothing); set DISPLAY (an X server) or WAYLAND_DISPLAY";

// Fields: QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_RUNTIME_DIR.
INSTANTIATE_TEST_SUITE_P(
    Sessions, MissingDisplayTest,
    testing::Values(
        DisplayCase{"a_console", {"", "", "", "tty", ""}, anywhere},
        DisplayCase{"ssh_without_forwarding", {"", "", "", "", "RUNTIME"}, anywhere},
        DisplayCase{"X_server_gone", {"", ":65001", "", "x11", ""}, gone},
        DisplayCase{"X_display_over_TCP_that_no_server_answers", {"", "127.0.0.1:59000", "", "", ""}, nowhere},
        DisplayCase{"X_display_not_of_the_form", {"", "nothing", "", "", ""}, nothingAt},
        DisplayCase{"user_names_xcb", {"xcb", "", "", "", ""}, onX},
        DisplayCase{"user_names_xcb_with_options", {"xcb:nomitshm", "", "", "", ""}, onX},
        DisplayCase{"xcb_named_ignores_a_Wayland_compositor", {"xcb", "", "wayland-live", "wayland", "RUNTIME"}, onX},
        DisplayCase{"Wayland_compositor", {"", "", "wayland-live", "wayland", "RUNTIME"}, std::nullopt},
        DisplayCase{"Wayland_compositor_by_path", {"", "", "RUNTIME/wayland-live", "", ""}, std::nullopt},
        DisplayCase{"Wayland_beside_a_gone_X_server", {"", ":65001", "wayland-live", "", "RUNTIME"}, std::nullopt},
        DisplayCase{"Wayland_compositor_gone", {"", "", "wayland-gone", "wayland", "RUNTIME"}, anywhere},
        DisplayCase{"Wayland_name_without_a_runtime_directory", {"", "", "wayland-live", "wayland", ""}, anywhere},
        DisplayCase{"Wayland_default_socket_absent", {"", "", "", "wayland", "RUNTIME"}, anywhere},
        DisplayCase{"user_names_offscreen", {"offscreen", "", "", "", ""}, std::nullopt},
        DisplayCase{"user_names_Wayland", {"wayland", "", "", "", ""}, std::nullopt},
        DisplayCase{"user_names_a_list_beyond_xcb", {"xcb;offscreen", "", "", "", ""}, std::nullopt}),
    [](const testing::TestParamInfo<DisplayCase>& row) { return std::string(row.param.name); });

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

TEST(SessionEnvironmentTest, ReadsTheFiveVariables) {
    const ScopedEnvironment session({{"QT_QPA_PLATFORM", "offscreen"},
                                     {"DISPLAY", ":7"},
                                     {"WAYLAND_DISPLAY", "wl-7"},
                                     {"XDG_SESSION_TYPE", "x11"},
                                     {"XDG_RUNTIME_DIR", "/run/user/7"}});
    const vcl::SessionEnvironment read = vcl::currentSessionEnvironment();
    EXPECT_EQ(read.qtPlatform, "offscreen");
    EXPECT_EQ(read.x11Display, ":7");
    EXPECT_EQ(read.waylandDisplay, "wl-7");
    EXPECT_EQ(read.sessionType, "x11");
    EXPECT_EQ(read.runtimeDirectory, "/run/user/7");
}

TEST(SessionEnvironmentTest, AnUnsetVariableIsEmpty) {
    const ScopedEnvironment session({{"QT_QPA_PLATFORM", nullptr},
                                     {"DISPLAY", nullptr},
                                     {"WAYLAND_DISPLAY", nullptr},
                                     {"XDG_SESSION_TYPE", nullptr},
                                     {"XDG_RUNTIME_DIR", nullptr}});
    const vcl::SessionEnvironment read = vcl::currentSessionEnvironment();
    EXPECT_EQ(read.qtPlatform, "");
    EXPECT_EQ(read.x11Display, "");
    EXPECT_EQ(read.waylandDisplay, "");
    EXPECT_EQ(read.sessionType, "");
    EXPECT_EQ(read.runtimeDirectory, "");
}

}  // namespace
