#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvex::sqlite {
class Connection;
class Statement;
} // namespace korvex::sqlite

namespace korvex::carddav {

// The journal of runs into address books, which keep none themselves: a SQLite file under the David
// root, beside the TIC. Per run and card it holds the card as it was before the run's first change of
// it, the card as the run last sent it, and the version (ETag) the server named for that once it
// confirmed the write. Each change is written before it is sent, so a run killed at any point leaves
// no change out; an undo tells a card changed since by its version or, where the server's word never
// came, by what Korvex owns in it.
// Every failure throws core::Error naming the file.
class CardJournal {
public:
    enum class Action : std::int64_t {
        Nothing = 0, // made and deleted again by the same run
        Created = 1,
        Updated = 2,
        Deleted = 3,
    };

    struct Change {
        std::string url;
        Action action = Action::Nothing;
        std::string priorText; // empty for a card the run made
        std::string priorEtag;
        std::string sentText;  // empty for a card the run deleted
        std::string etagAfter; // empty until the server confirmed the write, and for a deletion
        bool confirmed = false;
    };

    struct Run {
        std::int64_t id = 0;
        std::string started;
        std::vector<Change> changes;
    };

    explicit CardJournal(std::filesystem::path file);
    CardJournal(const CardJournal&) = delete;
    CardJournal& operator=(const CardJournal&) = delete;
    ~CardJournal();

    // A new run into `book`; runs of the book beyond the newest `keep` go.
    std::int64_t beginRun(const std::string& book, const std::string& definition, int keep);
    // A change about to be sent. A card already recorded for the run keeps its prior state; a card the
    // run made and deleted again leaves nothing to undo.
    void intend(std::int64_t run, const Change& change);
    // The server took the writes of these cards; `etagAfter` is the version each now has.
    void confirm(std::int64_t run, const std::vector<Change>& changes);

    std::optional<Run> lastRun(const std::string& book, const std::string& definition);
    bool hasRun(const std::string& book, const std::string& definition);
    // The card as the newest kept run that wrote `url` sent it.
    std::optional<std::string> lastSent(const std::string& url);
    void markUndone(std::int64_t run);
    // A card an undo put back to the state an earlier run left: that run's record follows its new ETag.
    void followRestoredCard(const std::string& url, const std::string& oldEtag, const std::string& newEtag);

private:
    sqlite::Connection& db();
    // Runs `work` on the journal; a SQLite failure becomes the error that names the file.
    template <typename Work>
    auto journal(const char* action, Work&& work);

    std::filesystem::path m_file;
    std::unique_ptr<sqlite::Connection> m_db;
    std::unique_ptr<sqlite::Statement> m_intend; // declared after m_db, so finalized before it closes
};

} // namespace korvex::carddav
