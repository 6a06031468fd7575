#pragma once

#include <string_view>

namespace korvex::ui {

// Whether the bytes of a file name at least one key of a definition (a known key with a value that
// is ignored counts too). A file that names none is no definition file, and loading it would only
// empty the window's lists.
bool namesADefinitionKey(std::string_view fileBytes);

} // namespace korvex::ui
