#include "core/TextPattern.h"

namespace korvex::core {

namespace {

// The placeholder number at the start of `pattern`, 0 when it starts with no placeholder.
std::size_t placeholderAt(std::string_view pattern) {
    if (pattern.size() >= 2 && pattern[0] == '%' && pattern[1] >= '1' && pattern[1] <= '9') {
        return static_cast<std::size_t>(pattern[1] - '0');
    }
    return 0;
}

// The length of the literal text `pattern` starts with, up to its first placeholder.
std::size_t literalLength(std::string_view pattern) {
    std::size_t length = 0;
    while (length < pattern.size() && placeholderAt(pattern.substr(length)) == 0) {
        ++length;
    }
    return length;
}

// Recurses once per placeholder only: a detail may hold a long statement.
bool matchFrom(std::string_view pattern, std::string_view text, std::vector<std::string_view>& taken) {
    const std::string_view literal = pattern.substr(0, literalLength(pattern));
    if (!text.starts_with(literal)) {
        return false;
    }
    pattern.remove_prefix(literal.size());
    text.remove_prefix(literal.size());
    if (pattern.empty()) {
        return text.empty();
    }
    const std::size_t number = placeholderAt(pattern);
    if (taken.size() < number) {
        taken.resize(number);
    }
    for (std::size_t length = 0; length <= text.size(); ++length) {
        if (matchFrom(pattern.substr(2), text.substr(length), taken)) {
            taken[number - 1] = text.substr(0, length);
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string_view>> matchPattern(std::string_view pattern, std::string_view text) {
    std::vector<std::string_view> taken;
    if (!matchFrom(pattern, text, taken)) {
        return std::nullopt;
    }
    return taken;
}

} // namespace korvex::core
