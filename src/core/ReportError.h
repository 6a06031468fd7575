#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::core {

// What the program-wide error message box shows for one error.
struct ErrorMessage {
    std::string caption; // "Fehler " or "Error " and the number as signed decimal
    std::string text;

    bool operator==(const ErrorMessage&) const = default;
};

// The caption and text for error `number` in `language`. A language other than "DEUTSCH" and
// "ENGLISH" gets the German message: an error must never pass without a word.
ErrorMessage ReportError(std::int32_t number, std::string_view language);

} // namespace korvex::core
