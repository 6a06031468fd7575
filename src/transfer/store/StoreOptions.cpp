/*
 * Reads a process environment variable, giving nullopt when it is unset and its text otherwise.
 */
#include "transfer/store/StoreOptions.h"

#include <cstdlib>

namespace korvex::transfer {

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace korvex::transfer
