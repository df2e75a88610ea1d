// The view a picture remembers, in PNG text chunks, written by the writer and read back here through libpng.
#include "PictureView.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/exact/DeepView.h"

namespace tools {
namespace {

constexpr std::string_view programName = "mandelbrot-render";
constexpr std::array<const char*, 4> boundKeys{"P min", "P max", "Q min", "Q max"};
constexpr const char* sizeKey = "Size";
constexpr const char* iterationsKey = "Iterations";
constexpr const char* arithmeticKey = "Arithmetic";
constexpr const char* softwareKey = "Software";
constexpr std::size_t signatureSize = 8;

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A whole number from 1 to max, digits only.
std::optional<int> readNumber(std::string_view text, int max) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > max || text[0] == '+') {
        return std::nullopt;
    }
    return value;
}

// The texts of a PNG file's chunks before its image data, key and value; libpng's errors as runtime_error.
class PngTextReader {
public:
    explicit PngTextReader(std::FILE* file) : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &fail, &warn)) {
        if (png_ != nullptr) {
            info_ = png_create_info_struct(png_);
        }
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_init_io(png_, file);
        png_set_sig_bytes(png_, static_cast<int>(signatureSize));
        // A damaged chunk of any kind is an error, not a chunk left out.
        png_set_crc_action(png_, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    }
    ~PngTextReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngTextReader(const PngTextReader&) = delete;
    PngTextReader& operator=(const PngTextReader&) = delete;

    // Returns false with libpng's message where the file is damaged.
    [[nodiscard]] bool read(std::vector<std::pair<std::string, std::string>>& texts) {
        // libpng reports its errors only by a longjmp from the error handler; no frame it leaves has an object to
        // destroy.
        if (setjmp(png_jmpbuf(png_)) != 0) {  // NOLINT(cert-err52-cpp)
            return false;
        }
        png_read_info(png_, info_);
        png_textp text = nullptr;
        const int count = png_get_text(png_, info_, &text, nullptr);
        for (int index = 0; index < count; ++index) {
            texts.emplace_back(text[index].key, std::string(text[index].text, text[index].text_length));
        }
        return true;
    }

    [[nodiscard]] const char* message() const noexcept { return message_.data(); }

private:
    [[noreturn]] static void fail(png_structp png, png_const_charp message) {
        std::array<char, messageSize>& copy = static_cast<PngTextReader*>(png_get_error_ptr(png))->message_;
        std::snprintf(copy.data(), copy.size(), "%s", message);
        png_longjmp(png, 1);
    }
    static void warn(png_structp /*png*/, png_const_charp /*message*/) {}

    static constexpr std::size_t messageSize = 256;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::array<char, messageSize> message_{};
};

std::runtime_error failure(const std::string& fileName, const std::string& what) {
    return std::runtime_error(fileName + ": " + what);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> viewTexts(const PictureView& view) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t bound = 0; bound < boundKeys.size(); ++bound) {
        texts.emplace_back(boundKeys[bound], view.bounds[bound]);
    }
    texts.emplace_back(sizeKey, std::to_string(view.size.width) + "x" + std::to_string(view.size.height));
    texts.emplace_back(iterationsKey, std::to_string(view.iterations));
    texts.emplace_back(arithmeticKey, view.arithmetic);
    texts.emplace_back(softwareKey, std::string(programName) + " " MANDELBROT_VERSION);
    return texts;
}

PictureView readPictureView(const std::string& fileName) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
    if (!file) {
        throw failure(fileName, std::strerror(errno));
    }
    std::array<png_byte, signatureSize> signature{};
    if (std::fread(signature.data(), 1, signature.size(), file.get()) != signature.size() ||
        png_sig_cmp(signature.data(), 0, signature.size()) != 0) {
        throw failure(fileName, "not a PNG file");
    }
    std::vector<std::pair<std::string, std::string>> texts;
    PngTextReader reader(file.get());
    if (!reader.read(texts)) {
        throw failure(fileName, std::string("a damaged PNG file (") + reader.message() + ")");
    }
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found =
            std::find_if(texts.begin(), texts.end(), [&](const auto& entry) { return entry.first == key; });
        return found == texts.end() ? std::nullopt : std::optional(found->second);
    };
    const std::string noView = "a PNG file without a view of " + std::string(programName) + "'s";
    const std::optional<std::string> software = text(softwareKey);
    if (!software || !software->starts_with(std::string(programName) + " ")) {
        throw failure(fileName, noView);
    }
    PictureView view;
    for (std::size_t bound = 0; bound < boundKeys.size(); ++bound) {
        const std::optional<std::string> value = text(boundKeys[bound]);
        if (!value) {
            throw failure(fileName, noView + " (no text \"" + boundKeys[bound] + "\")");
        }
        view.bounds[bound] = *value;
    }
    const std::optional<std::string> size = text(sizeKey);
    const std::size_t by = size ? size->find('x') : std::string::npos;
    const std::optional<int> width = by == std::string::npos
                                         ? std::nullopt
                                         : readNumber(std::string_view(*size).substr(0, by), engine::maxPictureSide);
    const std::optional<int> height = by == std::string::npos
                                          ? std::nullopt
                                          : readNumber(std::string_view(*size).substr(by + 1), engine::maxPictureSide);
    if (!width || !height) {
        throw failure(fileName, noView + " (no size in the text \"" + sizeKey + "\")");
    }
    view.size = {*width, *height};
    const std::optional<std::string> iterations = text(iterationsKey);
    const std::optional<int> limit = iterations ? readNumber(*iterations, engine::exact::maxIterations) : std::nullopt;
    if (!limit) {
        throw failure(fileName, noView + " (no number in the text \"" + iterationsKey + "\")");
    }
    view.iterations = *limit;
    const std::optional<std::string> arithmetic = text(arithmeticKey);
    if (!arithmetic) {
        throw failure(fileName, noView + " (no text \"" + arithmeticKey + "\")");
    }
    view.arithmetic = *arithmetic;
    return view;
}

}  // namespace tools
