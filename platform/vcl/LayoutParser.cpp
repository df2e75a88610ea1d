// A hand-written tokenizer and recursive-descent parser for the layout description.
#include "vcl/LayoutParser.h"

#include <charconv>
#include <cstdint>

#include "vcl/ELayoutError.h"

namespace vcl {
namespace {

enum class TokenKind { identifier, string, integer, symbol, end };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;  // the name, the unquoted text, the digits or the symbol
    std::int64_t integer = 0;
    int line = 1;
};

// ASCII only, whatever the C library's locale says about other bytes.
[[nodiscard]] bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

[[nodiscard]] bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
}

[[nodiscard]] std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

class Lexer {
public:
    Lexer(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    [[nodiscard]] Token next() {
        skipBlanksAndComments();
        Token token;
        token.line = line_;
        if (at_ == text_.size()) {
            return token;
        }
        const char c = text_[at_];
        if (isNameStart(c)) {
            const std::size_t start = at_;
            while (at_ < text_.size() && isNameChar(text_[at_])) {
                ++at_;
            }
            token.kind = TokenKind::identifier;
            token.text = std::string(text_.substr(start, at_ - start));
        } else if (c == '\'') {
            token.kind = TokenKind::string;
            token.text = readString();
        } else if (isDigit(c) || ((c == '-' || c == '+') && at_ + 1 < text_.size() && isDigit(text_[at_ + 1]))) {
            token.kind = TokenKind::integer;
            token.integer = readInteger(token.text);
        } else if (c == ':' || c == '=' || c == '[' || c == ']' || c == ',' || c == '.') {
            token.kind = TokenKind::symbol;
            token.text = std::string(1, c);
            ++at_;
        } else {
            fail("Unexpected character " + quoted(currentCharacter()));
        }
        return token;
    }

private:
    [[noreturn]] void fail(const std::string& text) const { throw ELayoutError(source_, line_, text); }

    void skipBlanksAndComments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (text_.substr(at_).starts_with("//")) {
                while (at_ < text_.size() && text_[at_] != '\n') {
                    ++at_;
                }
            } else {
                return;
            }
        }
    }

    [[nodiscard]] std::string readString() {
        std::string value;
        ++at_;
        while (true) {
            if (at_ == text_.size() || text_[at_] == '\n') {
                fail("Unterminated text");
            }
            if (text_[at_] == '\'') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
                    value += '\'';
                    at_ += 2;
                    continue;
                }
                ++at_;
                return value;
            }
            value += text_[at_];
            ++at_;
        }
    }

    [[nodiscard]] std::int64_t readInteger(std::string& digits) {
        const std::size_t start = at_;
        if (text_[at_] == '-' || text_[at_] == '+') {
            ++at_;
        }
        while (at_ < text_.size() && isDigit(text_[at_])) {
            ++at_;
        }
        digits = std::string(text_.substr(start, at_ - start));
        // from_chars takes no "+": skip it, keep "-".
        const std::size_t skip = digits.front() == '+' ? 1 : 0;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data() + skip, digits.data() + digits.size(), value);
        if (error != std::errc{} || end != digits.data() + digits.size()) {
            fail("Number out of range: " + digits);
        }
        return value;
    }

    // The whole UTF-8 sequence at the current position, for the message.
    [[nodiscard]] std::string currentCharacter() const {
        std::size_t end = at_ + 1;
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0U) == 0x80U) {
            ++end;
        }
        return std::string(text_.substr(at_, end - at_));
    }

    std::string_view text_;
    const std::string& source_;
    std::size_t at_ = 0;
    int line_ = 1;
};

class Parser {
public:
    Parser(std::string_view text, const std::string& source) : lexer_(text, source), source_(source) { advance(); }

    [[nodiscard]] LayoutObject parseRoot() {
        if (!isKeyword("object")) {
            fail(token_.line, "Expected \"object\"");
        }
        LayoutObject root = parseObject();
        if (token_.kind != TokenKind::end) {
            fail(token_.line, "Unexpected text after the end of " + root.name);
        }
        return root;
    }

private:
    void advance() { token_ = lexer_.next(); }

    [[nodiscard]] bool isKeyword(std::string_view keyword) const {
        return token_.kind == TokenKind::identifier && token_.text == keyword;
    }

    [[nodiscard]] bool isSymbol(std::string_view symbol) const {
        return token_.kind == TokenKind::symbol && token_.text == symbol;
    }

    [[noreturn]] void fail(int line, const std::string& text) const { throw ELayoutError(source_, line, text); }

    [[nodiscard]] std::string expectIdentifier(const std::string& what) {
        if (token_.kind != TokenKind::identifier) {
            fail(token_.line, "Expected " + what);
        }
        std::string name = token_.text;
        advance();
        return name;
    }

    void expectSymbol(std::string_view symbol, const std::string& after) {
        if (!isSymbol(symbol)) {
            fail(token_.line, "Expected " + quoted(std::string(symbol)) + " after " + after);
        }
        advance();
    }

    // At "object": the object up to and including its "end".
    [[nodiscard]] LayoutObject parseObject() {
        LayoutObject object;
        object.line = token_.line;
        advance();
        object.name = expectIdentifier("an object name after \"object\"");
        expectSymbol(":", object.name);
        object.className = expectIdentifier("a class name after " + quoted(object.name + ":"));
        while (true) {
            if (isKeyword("end")) {
                advance();
                return object;
            }
            if (isKeyword("object")) {
                object.children.push_back(parseObject());
            } else if (token_.kind == TokenKind::identifier) {
                object.properties.push_back(parseProperty());
            } else if (token_.kind == TokenKind::end) {
                fail(token_.line, "Missing \"end\" of " + object.name);
            } else {
                fail(token_.line, "Expected a property, \"object\" or \"end\" in " + object.name);
            }
        }
    }

    [[nodiscard]] LayoutProperty parseProperty() {
        LayoutProperty property;
        property.line = token_.line;
        property.name = expectIdentifier("a property name");
        while (isSymbol(".")) {
            advance();
            property.name += '.';
            property.name += expectIdentifier("a property name after " + quoted(property.name));
        }
        expectSymbol("=", property.name);
        property.value = parseValue(property.name);
        return property;
    }

    [[nodiscard]] LayoutValue parseValue(const std::string& propertyName) {
        const Token token = token_;
        switch (token.kind) {
        case TokenKind::integer:
            advance();
            return token.integer;
        case TokenKind::string:
            advance();
            return token.text;
        case TokenKind::identifier:
            if (token.text == "object" || token.text == "end") {
                break;
            }
            advance();
            return LayoutIdentifier{token.text};
        case TokenKind::symbol:
            if (token.text == "[") {
                return parseSet();
            }
            break;
        case TokenKind::end:
            break;
        }
        fail(token.line, "Expected a value for " + propertyName);
    }

    [[nodiscard]] LayoutSet parseSet() {
        LayoutSet set;
        advance();
        if (isSymbol("]")) {
            advance();
            return set;
        }
        while (true) {
            set.items.push_back(expectIdentifier("a name in the set"));
            if (isSymbol("]")) {
                advance();
                return set;
            }
            if (!isSymbol(",")) {
                fail(token_.line, "Expected \",\" or \"]\" in the set");
            }
            advance();
        }
    }

    Lexer lexer_;
    const std::string& source_;
    Token token_;
};

}  // namespace

LayoutObject parseLayout(std::string_view text, const std::string& source) {
    Parser parser(text, source);
    return parser.parseRoot();
}

}  // namespace vcl
