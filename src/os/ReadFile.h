#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace korvex::os {

// The whole file as bytes. Only a regular file is read (a symbolic link to one is followed): a FIFO,
// a device or a folder is refused at once, without blocking or reading from it. With `sizeLimit`, a
// larger file is refused too. Throws core::Error: errors::FileNotFound when it does not exist,
// errors::FileAccess when it cannot be read, is not a regular file or is too large; the detail names
// the path and the reason.
std::string readWholeFile(const std::filesystem::path& path, std::optional<std::size_t> sizeLimit = std::nullopt);

// Whether `path` names a regular file, directly or through symbolic links. Never throws: a path
// that cannot be examined is not an existing file.
bool isExistingFile(const std::string& path);

} // namespace korvex::os
