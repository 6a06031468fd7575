#pragma once

#include <filesystem>
#include <string_view>

namespace korvex::os {

// Replaces the file at `path` with `bytes` so that a crash, a kill or a full disk leaves either the
// old file or the new one, never a mix: the bytes go to a temporary file in the same folder, created
// with `mode` from the start, are flushed to disk, renamed over the old file, and the folder is
// flushed so the rename itself survives a crash. With LinkAtPath::Follow a symbolic link at `path`
// stays a link and its target is replaced; with LinkAtPath::Replace the link itself is replaced, for a
// caller that resolved the links it trusts already. A file replaced keeps its group where the user may
// give it.
//
// On failure the temporary file is removed, the old file is left as it was, and core::Error
// (errors::FileAccess) is thrown whose detail names the path and the system's reason.
enum class LinkAtPath { Follow, Replace };

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::filesystem::perms mode,
                         LinkAtPath link = LinkAtPath::Follow);

} // namespace korvex::os
