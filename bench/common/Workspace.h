#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace korvex::bench {

// A benchmark's own folder under the system's temporary folder, removed with everything in it.
class Workspace {
public:
    explicit Workspace(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("korvex-bench-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    ~Workspace() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A size in KiB as MiB, for the tables.
inline double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

} // namespace korvex::bench
