/*
 * Defines an observer that hands each call shown here to an inner observer and returns the inner
 * observer's answers unchanged. A subclass overrides only the calls it adds to and, to keep the
 * inner observer informed, still calls the base version. The inner observer is held by reference,
 * not owned.
 */
#pragma once

#include "transfer/TransferObserver.h"

namespace korvex::transfer {

// Passes every call on to another observer: the base of an observer that adds to a few of them.
class ForwardingObserver : public TransferObserver {
public:
    // The inner observer must outlive this one, since only a reference is kept.
    explicit ForwardingObserver(TransferObserver& inner) : m_inner(inner) {}

    void progressRange(std::int64_t maximum) override { m_inner.progressRange(maximum); }
    void progressValue(std::int64_t value) override { m_inner.progressValue(value); }
    void status(const std::string& text, StatusColour colour) override { m_inner.status(text, colour); }
    void transferred(std::int64_t count) override { m_inner.transferred(count); }
    void recordSkipped() override { m_inner.recordSkipped(); }
    void itemSaved(const std::string& displayName, bool created) override { m_inner.itemSaved(displayName, created); }
    void itemDeleted(const std::string& displayName) override { m_inner.itemDeleted(displayName); }
    void recordKeyRejected(const std::string& displayName, const std::string& key, KeyProblem problem) override {
        m_inner.recordKeyRejected(displayName, key, problem);
    }
    // The inner observer's choice is returned unchanged, so it alone decides how a mass removal is
    // handled.
    MassRemoval massRemoval(std::int64_t removals, std::int64_t ownItems) override {
        return m_inner.massRemoval(removals, ownItems);
    }
    void waitingForArchive(const std::string& archive) override { m_inner.waitingForArchive(archive); }
    void warning(const std::string& text) override { m_inner.warning(text); }
    void finished(const std::string& endMessage) override { m_inner.finished(endMessage); }
    void committed() override { m_inner.committed(); }
    void ended() override { m_inner.ended(); }
    // Whatever the inner observer answers is returned unchanged.
    bool yield() override { return m_inner.yield(); }

private:
    TransferObserver& m_inner;
};

} // namespace korvex::transfer
