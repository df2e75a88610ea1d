// The headless renderer's command line, in the form of the GNU tools: options start with "--", so that negative
// bounds such as -1,5 stay operands; "--" ends the options.
#include "RenderCommandLine.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/RenderPath.h"

namespace tools {
namespace {

constexpr std::string_view programName = "mandelbrot-render";
constexpr std::string_view separatorOption = "--decimal-separator=";

constexpr std::string_view usageLine = "Usage: mandelbrot-render [OPTION]... PMIN PMAX QMIN QMAX FILE\n";

// The manual page is made from the help (help2man), so it says everything the page should: this text, the entry
// of the render paths, then the examples.
constexpr std::string_view helpBeforePaths =
    R"(Draw the Mandelbrot set over the rectangle of the complex plane from PMIN to
PMAX along the real axis (left to right) and from QMIN to QMAX along the
imaginary axis (top to bottom), on the viewer's grid of 500 x 500 points and
in its colours, and write the picture to FILE as a BMP file. On success, print
the total number of iterations and the time the drawing took.

Options:
      --decimal-separator=C  read the four bounds with C as the decimal
                               separator (default: that of the locale named
                               by LC_ALL, LC_NUMERIC or LANG)
      --help                 display this help and exit
      --version              output version information and exit

Exit status:
  0  the picture was written
  1  a bound is not a number or overflows, or FILE cannot be written; the
     message says which
  2  the command line is wrong

Environment:
)";

constexpr std::string_view helpAfterPaths = R"(
Examples:
  $ mandelbrot-render --decimal-separator=, -1,5 0,5 -1 1 out.bmp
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

// "plain, sse2 or avx2": every path of the table, whichever this processor has.
std::string renderPathList() {
    const auto paths = engine::renderPaths();
    std::string list;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        if (index > 0) {
            list += index + 1 == paths.size() ? " or " : ", ";
        }
        list += engine::renderPathName(paths[index]);
    }
    return list;
}

std::string helpText() {
    return std::string(usageLine) + std::string(helpBeforePaths) +
           helpEntry("MANDELBROT_RENDER_PATH",
                     "the instruction set to draw with, where the processor has it: " + renderPathList() +
                         " (default: the fastest it has); every one draws the same picture") +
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
        } else if (argument == separatorOption || argument == separatorOption.substr(0, separatorOption.size() - 1)) {
            return usageError("option '--decimal-separator' needs its character, as in --decimal-separator=,");
        } else {
            return usageError("unrecognized option '" + std::string(argument) + "'");
        }
    }
    if (operands.size() != 5) {
        return usageError(operands.size() < 5 ? "missing operand" : "extra operand '" + std::string(operands[5]) + "'");
    }
    if (request.decimalSeparator.empty()) {
        request.decimalSeparator = environmentSeparator();
    }
    request.bounds = {std::string(operands[0]), std::string(operands[1]), std::string(operands[2]),
                      std::string(operands[3])};
    request.fileName = operands[4];
    return request;
}

}  // namespace tools
