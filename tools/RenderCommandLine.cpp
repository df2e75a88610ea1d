// The headless renderer's command line, in the form of the GNU tools: options start with "--", so that negative
// bounds such as -1,5 stay operands; "--" ends the options.
#include "RenderCommandLine.h"

#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "PictureFile.h"
#include "PictureFormats.h"
#include "ShownText.h"
#include "engine/RenderPath.h"
#include "engine/exact/DeepView.h"

namespace tools {
namespace {

constexpr std::string_view programName = "mandelbrot-render";
constexpr std::string_view separatorOption = "--decimal-separator=";
constexpr std::string_view sizeOption = "--size=";
constexpr std::string_view threadsOption = "--threads=";
constexpr std::string_view iterationsOption = "--iterations=";
constexpr std::string_view arithmeticOption = "--arithmetic=";
constexpr std::string_view formatOption = "--format=";
constexpr std::string_view viewOfOption = "--view-of=";
constexpr int maxThreads = 1024;

constexpr std::string_view usageLine =
    "Usage: mandelbrot-render [OPTION]... PMIN PMAX QMIN QMAX FILE\n"
    "  or:  mandelbrot-render [OPTION]... --view-of=PICTURE.png FILE\n";

// The manual page is made from the help (help2man), so it says everything the page should: this text, the entries
// of the file formats, the text after them, the entry of the render paths, then the examples.
constexpr std::string_view helpBeforeFormats =
    R"(Draw the Mandelbrot set over the rectangle of the complex plane from PMIN to
PMAX along the real axis (left to right) and from QMIN to QMAX along the
imaginary axis (top to bottom), in the viewer's colours, and write the picture
to FILE in the format of its name's suffix (in any case; see File formats),
unless --format says which. FILE - is standard output. The picture has the
viewer's grid of 500 x 500 points unless --size asks for another. It is drawn
on every processor, band by band, and each band is encoded on the processor
that drew it and written as soon as it is done, so that a picture of any size
fits in memory. On success, print the total number of iterations and the time
the drawing and the writing took (on standard error where the picture goes to
standard output).

Options:
      --decimal-separator=C  read the four bounds with C as the decimal
                               separator, one character that is not a digit,
                               a sign or e (default: that of the locale named
                               by LC_ALL, LC_NUMERIC or LANG)
      --format=FORMAT        write FORMAT, png or bmp (default: png for a FILE
                               ending in .png, in any case, else bmp)
      --size=WIDTHxHEIGHT    draw WIDTH columns by HEIGHT rows, each from 1 to
                               65535 (default: 500x500)
      --size=WIDTH           draw WIDTH columns and as many rows as make the
                               pixels square
      --threads=N            draw on N threads, 1 to 1024, but on no more than
                               there are processors this process may run on
                               (default: one for each); every number draws the
                               same picture
      --iterations=N         iterate each point at most N times, 1 to
                               1000000000 (default: 500, the viewer's); the
                               points that stay are black
      --arithmetic=KIND      auto (default): the viewer's double arithmetic
                               where it tells every two neighbouring points of
                               the grid apart, else exact; double or exact
                               force either. Exact arithmetic gives each point
                               the escape count of its exact coordinates, at
                               any depth down to views about 1E-12000 wide
      --view-of=PICTURE.png  draw the view that a PNG file of this program
                               remembers, at its size and iteration limit
                               unless --size or --iterations is given; drawn
                               again, a picture's own view gives its bytes
      --quiet                show no progress while drawing
      --help                 display this help and exit
      --version              output version information and exit

A bound is a number with at least one digit; options start with "--", so that
a negative bound such as -1,5 is an operand, and "--" ends them.

While a picture draws and standard error is a terminal, a line there shows
how much of it is done, the time so far and an estimate of the time left,
within the terminal's width; where TERM is dumb or unset, a plain line comes
a second after the start and then every ten seconds.

File formats:
)";

constexpr std::string_view helpAfterFormats = R"(
Exit status:
  0  the picture was written
  1  a bound is not a number or overflows, FILE cannot be written, memory runs
     out, the summary cannot be written, or PICTURE.png cannot be read, is no
     PNG file, is damaged or remembers no view; the message says which
  2  the command line is wrong, MANDELBROT_RENDER_PATH names no path, or the
     view is deeper than exact arithmetic reaches
  128+N  signal N (SIGINT 2, SIGTERM 15, SIGHUP 1) stopped the program, at
         once, even while a write waits: it says what became of FILE and
         dies of the signal itself; FILE is as it was, unless it is written
         in place (see below)

FILE is written beside its target and put in place only when complete, so
that a failure or a stop leaves an old FILE as it was. Only where that would
lose something, or cannot be done, is the target itself written, and then a
failure or a stop leaves it cut short: when it has other hard links, belongs
to another user, is a mount point of its own (a container's volume of one
file), or its directory takes no new file. A pipe or a device takes the bytes
as they come, and a name of a descriptor of this process (/dev/stdout,
/dev/fd/N, /proc/self/fd/N, or -) takes them where it stands: a file at its
offset, one open for appending at its end; nothing is replaced. The new file
has no name until it is in place, where the file system allows; elsewhere it
is .FILE.XXXXXX.part beside the target, taken away on any failure or stop,
and left only where the program is killed (SIGKILL).

Environment:
)";

constexpr std::string_view helpAfterPaths = R"(
Examples:
  $ mandelbrot-render --decimal-separator=, -1,5 0,5 -1 1 out.bmp
  $ mandelbrot-render --size=3840x2160 -0.7486 -0.739 0.11 0.1154 seahorse.png
  $ mandelbrot-render --format=png -0.7486 -0.739 0.11 0.1154 - | gzip > v.gz
The second, in a locale with a full stop, draws a wallpaper of the seahorse
valley; --size=3840 gives it the same height. The third writes the PNG to a
pipe.
)";

// The column where the descriptions of the help's lists start, and the help's width.
constexpr std::size_t descriptionColumn = 26;
constexpr std::size_t helpWidth = 79;

// An entry of the help's lists: the term, then its description from descriptionColumn on, wrapped between words
// within helpWidth. The standard library has nothing that wraps text.
std::string helpEntry(std::string_view term, std::string_view description) {
    std::string text = "  " + std::string(term);
    text.resize(descriptionColumn, ' ');
    std::size_t lineStart = 0;
    bool lineEmpty = true;
    for (std::size_t wordStart = 0; wordStart <= description.size();) {
        const std::size_t wordEnd = std::min(description.find(' ', wordStart), description.size());
        const std::string_view word = description.substr(wordStart, wordEnd - wordStart);
        if (!lineEmpty && text.size() - lineStart + 1 + word.size() > helpWidth) {
            text += '\n';
            lineStart = text.size();
            text.append(descriptionColumn, ' ');
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
        }
        text += word;
        lineEmpty = false;
        wordStart = wordEnd + 1;
    }
    return text + '\n';
}

// The entries of the table of formats: the suffix, the name and what the file holds.
std::string formatEntries() {
    std::string entries;
    for (const PictureFormat& format : pictureFormats()) {
        entries += helpEntry(format.suffix, std::string(format.name) + ": " + std::string(format.help));
    }
    return entries;
}

std::string helpText() {
    return std::string(usageLine) + std::string(helpBeforeFormats) + formatEntries() + std::string(helpAfterFormats) +
           helpEntry("MANDELBROT_RENDER_PATH",
                     "the instruction set to draw with, where the processor has it: " + engine::renderPathList() +
                         " (default: the fastest it has); every one draws the same picture; a name that is no path is "
                         "refused") +
           std::string(helpAfterPaths);
}

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int usageError(const std::string& problem) {
    write(stderr, std::string(programName) + ": " + problem + "\n");
    write(stderr, usageLine);
    write(stderr, "Try '" + std::string(programName) + " --help' for more information.\n");
    return 2;
}

// Standard output's text, and 0; or, where it cannot be written (a full disk), the error on standard error, and 1.
int answer(std::string_view text) {
    write(stdout, text);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        write(stderr, std::string(programName) + ": write error: " + std::strerror(errno) + "\n");
        return 1;
    }
    return 0;
}

// The locale that names the number format, by the C library's order: LC_ALL, LC_NUMERIC, LANG.
std::string numericLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* name = std::getenv(variable);
        if (name != nullptr && *name != '\0') {
            return name;
        }
    }
    return "C";
}

// The window knows the separator of every locale (Qt's own tables); the C library only of those installed. Where the
// named one is missing, it reads with "." and says so, since the window would read the same text with its own.
std::string environmentSeparator() {
    if (std::setlocale(LC_NUMERIC, "") == nullptr) {
        write(stderr, std::string(programName) + ": the locale " + numericLocaleName() +
                          " is not installed; reading the bounds with \".\" as the decimal separator"
                          " (--decimal-separator=, reads them with a comma)\n");
        return ".";
    }
    return std::localeconv()->decimal_point;
}

// A whole decimal number from 1 to max, digits only.
std::optional<int> readCount(std::string_view text, int max) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > static_cast<unsigned long>(max)) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// "WIDTHxHEIGHT" into both, "WIDTH" into the width and a height of 0.
std::optional<std::pair<int, int>> readSize(std::string_view text) {
    const std::size_t by = text.find('x');
    const std::optional<int> width = readCount(text.substr(0, by), engine::maxPictureSide);
    if (by == std::string_view::npos) {
        return width ? std::optional(std::pair(*width, 0)) : std::nullopt;
    }
    const std::optional<int> height = readCount(text.substr(by + 1), engine::maxPictureSide);
    return width && height ? std::optional(std::pair(*width, *height)) : std::nullopt;
}

// One character, in UTF-8, that no number holds elsewhere: not a digit, a sign or the exponent's "e".
bool isSeparator(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80U ? 1 : lead >= 0xF0U ? 4 : lead >= 0xE0U ? 3 : lead >= 0xC0U ? 2 : 0;
    if (length != text.size() || !std::all_of(text.begin() + 1, text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
        })) {
        return false;
    }
    return length > 1 || std::string_view("0123456789+-eE").find(text[0]) == std::string_view::npos;
}

// An operand that is a short option: a letter after a single "-", where it does not begin a number (a separator that
// is a letter may).
bool isShortOption(std::string_view operand, std::string_view separator) {
    return operand.size() >= 2 && operand[0] == '-' && std::isalpha(static_cast<unsigned char>(operand[1])) != 0 &&
           !operand.substr(1).starts_with(separator);
}

// Whether the argument is the option's name without its value: "--size" or "--size=".
bool lacksValue(std::string_view argument, std::string_view option) {
    return argument == option || argument == option.substr(0, option.size() - 1);
}

}  // namespace

std::variant<RenderRequest, int> readCommandLine(int argc, const char* const* argv) {
    RenderRequest request;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (optionsEnded || !argument.starts_with("--")) {
            operands.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            return answer(helpText());
        } else if (argument == "--version") {
            return answer(std::string(programName) + " " MANDELBROT_VERSION "\n");
        } else if (argument.starts_with(separatorOption) && argument.size() > separatorOption.size()) {
            request.decimalSeparator = argument.substr(separatorOption.size());
            if (!isSeparator(request.decimalSeparator)) {
                return usageError("invalid decimal separator '" + shownText(request.decimalSeparator) +
                                  "': give one character that is not a digit, a sign or e");
            }
        } else if (lacksValue(argument, formatOption)) {
            return usageError("option '--format' needs its format, as in --format=png");
        } else if (argument.starts_with(formatOption)) {
            const std::string_view name = argument.substr(formatOption.size());
            request.format = pictureFormatNamed(name);
            if (request.format == nullptr) {
                return usageError("invalid format '" + shownText(name) + "': give " + pictureFormatNames());
            }
        } else if (lacksValue(argument, separatorOption)) {
            return usageError("option '--decimal-separator' needs its character, as in --decimal-separator=,");
        } else if (lacksValue(argument, sizeOption)) {
            return usageError("option '--size' needs its size, as in --size=1920x1080");
        } else if (argument.starts_with(sizeOption)) {
            const std::string_view size = argument.substr(sizeOption.size());
            const auto sides = readSize(size);
            if (!sides) {
                return usageError("invalid size '" + shownText(size) +
                                  "': give WIDTHxHEIGHT or WIDTH, each from 1 to " +
                                  std::to_string(engine::maxPictureSide));
            }
            std::tie(request.width, request.height) = *sides;
            request.sizeGiven = true;
        } else if (lacksValue(argument, viewOfOption)) {
            return usageError("option '--view-of' needs its picture, as in --view-of=seahorse.png");
        } else if (argument.starts_with(viewOfOption)) {
            request.viewOf = argument.substr(viewOfOption.size());
        } else if (lacksValue(argument, threadsOption)) {
            return usageError("option '--threads' needs its number, as in --threads=4");
        } else if (argument.starts_with(threadsOption)) {
            const std::string_view threads = argument.substr(threadsOption.size());
            const std::optional<int> count = readCount(threads, maxThreads);
            if (!count) {
                return usageError("invalid number of threads '" + shownText(threads) + "': give 1 to " +
                                  std::to_string(maxThreads));
            }
            request.threads = *count;
        } else if (lacksValue(argument, iterationsOption)) {
            return usageError("option '--iterations' needs its number, as in --iterations=5000");
        } else if (argument.starts_with(iterationsOption)) {
            const std::string_view iterations = argument.substr(iterationsOption.size());
            const std::optional<int> count = readCount(iterations, engine::exact::maxIterations);
            if (!count) {
                return usageError("invalid number of iterations '" + shownText(iterations) + "': give 1 to " +
                                  std::to_string(engine::exact::maxIterations));
            }
            request.iterations = *count;
            request.iterationsGiven = true;
        } else if (lacksValue(argument, arithmeticOption)) {
            return usageError("option '--arithmetic' needs its kind, as in --arithmetic=exact");
        } else if (argument.starts_with(arithmeticOption)) {
            const std::string_view kind = argument.substr(arithmeticOption.size());
            if (kind == "auto") {
                request.arithmetic = Arithmetic::automatic;
            } else if (kind == "double") {
                request.arithmetic = Arithmetic::doubles;
            } else if (kind == "exact") {
                request.arithmetic = Arithmetic::exact;
            } else {
                return usageError("invalid arithmetic '" + std::string(kind) + "': give auto, double or exact");
            }
        } else if (argument == "--quiet") {
            request.quiet = true;
        } else {
            return usageError("unrecognized option '" + shownText(argument) + "'");
        }
    }
    if (request.decimalSeparator.empty()) {
        request.decimalSeparator = environmentSeparator();
    }
    for (const std::string_view operand : operands) {
        if (isShortOption(operand, request.decimalSeparator)) {
            return usageError("invalid option -- '" + shownText(operand.substr(1, 1)) + "'");
        }
    }
    // The bounds, unless a picture gives them, and the file.
    const std::size_t wanted = request.viewOf.empty() ? 5 : 1;
    if (operands.size() != wanted) {
        return usageError(operands.size() < wanted ? "missing operand"
                                                   : "extra operand '" + shownText(operands[wanted]) + "'");
    }
    if (wanted == 5) {
        request.bounds = {std::string(operands[0]), std::string(operands[1]), std::string(operands[2]),
                          std::string(operands[3])};
    }
    request.fileName = operands.back();
    return request;
}

std::variant<engine::PictureSize, int> pictureSize(const RenderRequest& request, const engine::ViewWindow& view,
                                                   const engine::exact::ExactBounds& bounds) {
    engine::PictureSize size{request.width, request.height};
    if (size.height == 0) {
        std::optional<int> height = engine::squarePixelHeight(view, size.width);
        // The doubles' height where they draw the picture, else the exact one.
        if (request.arithmetic != Arithmetic::doubles &&
            (!height || drawsExactly(request, view, bounds, engine::PictureSize{size.width, *height}))) {
            height = engine::exact::squarePixelHeight(bounds, size.width);
        }
        if (!height) {
            return usageError("--size=" + std::to_string(size.width) + ": no height from 1 to " +
                              std::to_string(engine::maxPictureSide) +
                              " makes the pixels of this view square; give --size=WIDTHxHEIGHT");
        }
        size.height = *height;
    }
    if (const PictureFormat& format = pictureFormat(request); !format.holds(size)) {
        return usageError("a " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                          " picture is too large for a " + std::string(format.name) + " file (" +
                          std::string(format.limit) +
                          "); write it as PNG, to a FILE ending in .png or with "
                          "--format=png");
    }
    return size;
}

bool drawsExactly(const RenderRequest& request, const engine::ViewWindow& view,
                  const engine::exact::ExactBounds& bounds, engine::PictureSize size) {
    switch (request.arithmetic) {
    case Arithmetic::doubles:
        return false;
    case Arithmetic::exact:
        return true;
    case Arithmetic::automatic:
        break;
    }
    return !engine::exact::doublesTellApart(bounds, view, size);
}

std::optional<int> exactPrecision(const engine::exact::ExactBounds& bounds, engine::PictureSize size) {
    const std::optional<int> precision = engine::exact::gridPrecision(bounds, size);
    if (!precision) {
        static_cast<void>(usageError(
            "the view is deeper than exact arithmetic reaches: its neighbouring grid points must lie at least 2^-" +
            std::to_string(engine::exact::precisionCap - 100) + " of its largest bound apart (" +
            std::to_string(engine::exact::precisionCap) + " bits), as in any view 1E-10000 wide"));
    }
    return precision;
}

const PictureFormat& pictureFormat(const RenderRequest& request) {
    return request.format != nullptr ? *request.format : pictureFormatFor(request.fileName);
}

int drawingThreads(const RenderRequest& request) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // A mask wider than cpu_set_t (more than 1024 processors): every processor of the machine.
    const int processors = std::clamp(sched_getaffinity(0, sizeof(mask), &mask) == 0
                                          ? CPU_COUNT(&mask)
                                          : static_cast<int>(std::thread::hardware_concurrency()),
                                      1, maxThreads);
    // More threads than processors draw no faster, and each holds memory of its own (0.7 MB on a 20000-column
    // picture): memory stays bounded whatever the number asked for.
    return request.threads > 0 ? std::min(request.threads, processors) : processors;
}

}  // namespace tools
