#pragma once

#include <filesystem>

namespace korvex::bench {

// The PostgreSQL cluster of the KORVEX_PG_* variables when they are set (scripts/bench starts one);
// else a cluster of its own through scripts/pg-cluster, whose variables it sets for this process and
// its children, stopped again by the destructor. Without a PostgreSQL server nothing is set and the
// benchmark leaves PostgreSQL out.
class ThrowawayCluster {
public:
    explicit ThrowawayCluster(const std::filesystem::path& sourceDir);
    ~ThrowawayCluster();
    ThrowawayCluster(const ThrowawayCluster&) = delete;
    ThrowawayCluster& operator=(const ThrowawayCluster&) = delete;

private:
    std::filesystem::path m_script;
    std::filesystem::path m_folder; // empty: not ours
};

} // namespace korvex::bench
