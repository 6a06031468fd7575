/*
 * Turns an error number into the caption and text shown to the user in English or German, by
 * mapping the number to a text key and looking that key up.
 */
#include "core/ReportError.h"

#include "core/ErrorNumbers.h"
#include "core/Texts.h"

namespace korvex::core {

namespace {

// Numbers without a text of their own, such as Overflow, FileNotFound, ServerError or
// ConnectionLost, get the generic ErrorUnknown text.
TextKey messageKey(std::int32_t number) {
    switch (number) {
    case errors::PermissionDenied:
        return TextKey::ErrorPermissionDenied;
    case errors::DataSourceNotFound:
        return TextKey::ErrorDataSourceNotFound;
    case errors::ParameterWithoutValue:
        return TextKey::ErrorParameterWithoutValue;
    case errors::SyntaxError:
        return TextKey::ErrorSyntax;
    case errors::UnknownTable:
        return TextKey::ErrorUnknownTable;
    case errors::LoginRejected:
        return TextKey::ErrorLoginRejected;
    case errors::MissingControl:
        return TextKey::ErrorMissingCategory;
    case errors::InvalidPropertyValue:
        return TextKey::ErrorEmptyResult;
    case errors::NoCurrentRecord:
        return TextKey::ErrorNoDataSelected;
    case errors::ColumnNotFound:
        return TextKey::ErrorColumnNotFound;
    case errors::RemovalRefused:
        return TextKey::ErrorRemovalRefused;
    case errors::RemovalNeedsKey:
        return TextKey::ErrorRemovalNeedsKey;
    case errors::PasswordUnavailable:
        return TextKey::ErrorPasswordUnavailable;
    case errors::NothingToUndo:
        return TextKey::ErrorNothingToUndo;
    default:
        return TextKey::ErrorUnknown;
    }
}

} // namespace

ErrorMessage ReportError(std::int32_t number, std::string_view language) {
    // Any language other than exactly kEnglish is shown in German.
    const std::string_view shown = language == kEnglish ? kEnglish : kGerman;
    ErrorMessage message;
    // For example, number 53 gives the caption prefix followed by "53", and the generic text,
    // because FileNotFound has no case of its own.
    message.caption = std::string(text(TextKey::ErrorCaptionPrefix, shown)) + std::to_string(number);
    message.text = std::string(text(messageKey(number), shown));
    return message;
}

} // namespace korvex::core
