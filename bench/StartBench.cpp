// Google Benchmark of the program's start and of its Go, against the same window made the plain way
// (mandelbrot-minimal-window), both started as processes in turn in the X server of DISPLAY, pressed and typed into
// through the XTEST extension and read off the screen.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Where the window opens, and points of it in client coordinates.
constexpr int windowLeft = 295;
constexpr int windowTop = 211;
// The form's colour, beside the controls.
constexpr int backgroundX = 600;
constexpr int backgroundY = 420;
constexpr std::uint32_t skyBlue = 0xA6CAF0;
// The picture's first pixel, P min and Q min, and its colour after a Go on the initial view and with "20" in P min.
// (A picture reaches the screen in one piece.)
constexpr int pictureX = 8;
constexpr int pictureY = 8;
constexpr std::uint32_t initialViewColor = 0x01060A;
constexpr std::uint32_t farViewColor = 0x02060A;
constexpr int goX = 536 + 44;
constexpr int goY = 176 + 16;
constexpr int pMinX = 536 + 44;
constexpr int pMinY = 24 + 10;
// Between two actions, as between a user's: the window idle.
constexpr auto pause = std::chrono::milliseconds(100);
// Presses of Go per start, after the first.
constexpr int laterGos = 3;

int programCpu = -1;
const char* program = MANDELBROT_PROGRAM;

struct Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::vector<xcb_keysym_t> keysyms;
    xcb_keycode_t firstKeycode = 0;
    int keysymsPerKeycode = 0;
};

Connection& display() {
    static Connection shared = [] {
        Connection made;
        made.connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(made.connection) != 0) {
            std::fputs("mandelbrot-start-bench: no X server at DISPLAY\n", stderr);
            std::exit(1);
        }
        const xcb_setup_t* setup = xcb_get_setup(made.connection);
        made.root = xcb_setup_roots_iterator(setup).data->root;
        made.firstKeycode = setup->min_keycode;
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            made.connection, xcb_get_keyboard_mapping(made.connection, setup->min_keycode, count), nullptr);
        made.keysymsPerKeycode = mapping->keysyms_per_keycode;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        made.keysyms.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping));
        std::free(mapping);
        return made;
    }();
    return shared;
}

// The screen's colour at a client point of the window, 0xRRGGBB.
std::uint32_t pixelAt(int x, int y) {
    Connection& x11 = display();
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x11.connection,
        xcb_get_image(x11.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root, static_cast<std::int16_t>(windowLeft + x),
                      static_cast<std::int16_t>(windowTop + y), 1, 1, ~0U),
        nullptr);
    std::uint32_t color = 0;
    if (image != nullptr && xcb_get_image_data_length(image) >= 4) {
        std::memcpy(&color, xcb_get_image_data(image), sizeof color);
    }
    std::free(image);
    return color & 0xFFFFFFU;
}

bool waitFor(const std::function<bool()>& shown) {
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
    while (!shown()) {
        if (Clock::now() > giveUp) {
            return false;
        }
    }
    return true;
}

void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
    Connection& x11 = display();
    xcb_test_fake_input(x11.connection, type, detail, XCB_CURRENT_TIME, x11.root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
}

void click(int x, int y) {
    fake(XCB_MOTION_NOTIFY, 0, windowLeft + x, windowTop + y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    xcb_flush(display().connection);
}

std::uint8_t keycode(xcb_keysym_t keysym) {
    const Connection& x11 = display();
    for (std::size_t at = 0; at < x11.keysyms.size(); at += static_cast<std::size_t>(x11.keysymsPerKeycode)) {
        if (x11.keysyms[at] == keysym) {
            return static_cast<std::uint8_t>(x11.firstKeycode + at / static_cast<std::size_t>(x11.keysymsPerKeycode));
        }
    }
    return 0;
}

void key(xcb_keysym_t keysym) {
    fake(XCB_KEY_PRESS, keycode(keysym));
    fake(XCB_KEY_RELEASE, keycode(keysym));
}

// Replaces P min's text, as a user does: a click into the field, Ctrl+A, the new text.
void typePMin(std::string_view text) {
    click(pMinX, pMinY);
    constexpr xcb_keysym_t control = 0xFFE3;
    fake(XCB_KEY_PRESS, keycode(control));
    key('a');
    fake(XCB_KEY_RELEASE, keycode(control));
    for (const char character : text) {
        key(static_cast<xcb_keysym_t>(character));
    }
    xcb_flush(display().connection);
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A press on Go, until the picture shows the colour.
double goUntil(std::uint32_t color) {
    std::this_thread::sleep_for(pause);
    const Clock::time_point pressed = Clock::now();
    click(goX, goY);
    if (!waitFor([color] { return pixelAt(pictureX, pictureY) == color; })) {
        return -1;
    }
    return milliseconds(Clock::now() - pressed);
}

// The processor time the process has had, from the scheduler's statistics: unlike the time on the clock, it leaves out
// waiting for the other work of a shared machine.
double processorMilliseconds(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/schedstat");
    unsigned long long nanoseconds = 0;
    file >> nanoseconds;
    return static_cast<double>(nanoseconds) / 1e6;
}

struct Run {
    double start = 0;
    double startProcessor = 0;
    double firstGo = 0;
    double laterGo = 0;
};

// One start of the program: to its first paint on the screen, its first Go, and its later Gos on the same view.
bool startAndGo(const char* path, Run& run) {
    const Clock::time_point started = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (programCpu >= 0) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            CPU_SET(programCpu, &cpus);
            sched_setaffinity(0, sizeof cpus, &cpus);
        }
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execl(path, path, nullptr);
        _exit(127);
    }
    const bool painted = waitFor([] { return pixelAt(backgroundX, backgroundY) == skyBlue; });
    run.start = milliseconds(Clock::now() - started);
    run.startProcessor = processorMilliseconds(child);
    run.firstGo = painted ? goUntil(initialViewColor) : -1;
    std::vector<double> later;
    for (int go = 0; go < laterGos && run.firstGo >= 0; ++go) {
        typePMin("20");
        if (goUntil(farViewColor) < 0) {
            break;
        }
        typePMin("-1,5");
        later.push_back(goUntil(initialViewColor));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    // The window gone, so that the next start is seen from its beginning.
    const bool gone = waitFor([] { return pixelAt(backgroundX, backgroundY) != skyBlue; });
    std::sort(later.begin(), later.end());
    run.laterGo = later.empty() ? -1 : later[later.size() / 2];
    return painted && gone && run.firstGo >= 0 && run.laterGo >= 0 &&
           std::none_of(later.begin(), later.end(), [](double time) { return time < 0; });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Both programs in turn within each iteration, so that a change of the machine's speed falls on both alike.
void startAndGoBoth(benchmark::State& state) {
    std::array<std::vector<Run>, 2> runs;
    const std::array<const char*, 2> programs = {program, MINIMAL_WINDOW_PROGRAM};
    for (auto _ : state) {
        for (std::size_t which = 0; which < programs.size(); ++which) {
            // Which goes first alternates too.
            const std::size_t index = (which + static_cast<std::size_t>(state.iterations())) % programs.size();
            Run run;
            if (!startAndGo(programs[index], run)) {
                state.SkipWithError("a window did not show what was expected");
                return;
            }
            runs[index].push_back(run);
        }
    }
    const auto medianOf = [&runs](std::size_t index, double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs[index]) {
            values.push_back(run.*field);
        }
        return median(values);
    };
    const double programStart = medianOf(0, &Run::start);
    const double minimalStart = medianOf(1, &Run::start);
    state.counters["start_ms"] = programStart;
    state.counters["minimal_start_ms"] = minimalStart;
    state.counters["start/minimal"] = programStart / minimalStart;
    state.counters["start_cpu_ms"] = medianOf(0, &Run::startProcessor);
    state.counters["minimal_start_cpu_ms"] = medianOf(1, &Run::startProcessor);
    state.counters["start_cpu/minimal"] = medianOf(0, &Run::startProcessor) / medianOf(1, &Run::startProcessor);
    state.counters["first_go_ms"] = medianOf(0, &Run::firstGo);
    state.counters["later_go_ms"] = medianOf(0, &Run::laterGo);
    state.counters["first/later"] = medianOf(0, &Run::firstGo) / medianOf(0, &Run::laterGo);
    state.counters["minimal_first_go_ms"] = medianOf(1, &Run::firstGo);
    state.counters["minimal_later_go_ms"] = medianOf(1, &Run::laterGo);
    state.counters["first_go/minimal"] = medianOf(0, &Run::firstGo) / medianOf(1, &Run::firstGo);
}

BENCHMARK(startAndGoBoth)->Name("start and Go")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument.starts_with("--program-cpu=")) {
            const std::string_view cpu = argument.substr(std::strlen("--program-cpu="));
            std::from_chars(cpu.data(), cpu.data() + cpu.size(), programCpu);
        } else if (argument.starts_with("--program=")) {
            program = argv[index] + std::strlen("--program=");
        } else {
            std::fprintf(stderr,
                         "usage: mandelbrot-start-bench [benchmark options] [--program-cpu=N] [--program=PATH]\n");
            return 2;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
