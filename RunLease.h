#pragma once

namespace korvex::archive {

// Keeps other transfers out of an archive for as long as it lives.
class RunLease {
public:
    virtual ~RunLease() = default;
};

} // namespace korvex::archive
