#pragma once

namespace korvex::archive {

// What a session may do with the archives it opens.
enum class Access {
    // Read and write; a missing default David root and the log archive are made when first needed.
    Write,
    // For a run that only predicts: archives open read-only, nothing is created or written (not even
    // the log archive), and each archive reads as it stood at its first read until the session closes,
    // whatever other programs commit meanwhile.
    ReadSnapshot,
};

} // namespace korvex::archive
