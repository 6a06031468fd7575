#pragma once

#include <filesystem>
#include <string_view>

namespace korvex::localstore {

// How an archive path names a folder under the David root `root` (canonical):
// - relative to the root ("ARCHIVE/USER/10030000/a"), or absolute and inside the root;
// - backslashes separate like slashes, so paths typed in the Windows form work;
// - a Windows drive form ("D:\David\ARCHIVE\USER\a") drops the drive and then the root's own folder
//   name when it comes first (compared without letter case); the rest is relative to the root;
// - a folder not found as written is taken without regard to ASCII letter case when exactly one
//   folder matches, as the Windows server would find it.
// After symbolic links are resolved the folder must lie strictly below the root; anything else, or a
// folder that does not exist, throws core::Error. Nothing is created.
std::filesystem::path findArchiveFolder(const std::filesystem::path& root, std::string_view path);

// The same for an archive about to be created: the folder may not exist yet, but the part of it that
// exists must lie inside the root. Nothing is created.
std::filesystem::path archiveFolderToCreate(const std::filesystem::path& root, std::string_view path);

} // namespace korvex::localstore
