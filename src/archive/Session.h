#pragma once

#include "archive/Archive.h"

#include <memory>
#include <string>

namespace korvex::archive {

// The archives a server opened for one piece of work. Letting go of a session without close() commits
// what it can, as close() does, but reports nothing.
class Session {
public:
    virtual ~Session() = default;

    // The archive `address` names: a path under the David root, an address book's URL, ...
    virtual std::unique_ptr<Archive> openArchive(const std::string& address) = 0;
    // The log archive in the David root's TIC, where every run leaves its log item; null from a
    // backend that keeps none.
    virtual std::unique_ptr<Archive> logArchive() = 0;
    // The folder the server keeps its own files in: the archives' tree, the category catalogue, journals.
    virtual std::string davidRoot() const = 0;
    // Who the changes are made as.
    virtual std::string user() const = 0;
    // The commit point: makes every change saved so far durable and reports a failure now, so that a
    // caller knows what the archive holds. A server that saves at once has nothing to do here.
    virtual void commit() = 0;
    // Makes every change durable and ends the session; further calls fail.
    virtual void close() = 0;
};

} // namespace korvex::archive
