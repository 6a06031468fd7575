#pragma once

#include "transfer/TransferObserver.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace korvex::ui {

// Shows a run in the main window. Widgets are brought up to date and events processed at most every
// few tens of milliseconds, not after every record: the window stays responsive while the run pays
// almost nothing for it. Every call that the user must see in order (the end message) first brings
// the widgets up to date.
class RunProgress : public transfer::TransferObserver {
public:
    struct Widgets {
        QProgressBar* progress;
        QLabel* status;       // Label23
        QLabel* count;        // Label18
        std::string language; // of the one text of its own: waiting for another run
    };
    // The end message box; whether the run should stop (the user asked to cancel, a signal came).
    using ShowEnd = std::function<void(const QString& message)>;
    using StopRequested = std::function<bool()>;
    // Whether a removal beyond the definition's limit may go ahead; none: it may not.
    using AskMassRemoval = std::function<MassRemoval(std::int64_t removals, std::int64_t ownItems)>;

    RunProgress(Widgets widgets, ShowEnd showEnd, StopRequested stopRequested, AskMassRemoval askMassRemoval = {});

    void progressRange(std::int64_t maximum) override;
    void progressValue(std::int64_t value) override;
    void status(const std::string& text, transfer::StatusColour colour) override;
    void transferred(std::int64_t count) override;
    void waitingForArchive(const std::string& archive) override;
    void finished(const std::string& endMessage) override;
    MassRemoval massRemoval(std::int64_t removals, std::int64_t ownItems) override;
    void warning(const std::string& text) override;
    bool yield() override;

    // The run has ended, however: the count is emptied and the bar set back.
    void clear();

private:
    void update();
    static void fitCount(QLabel* count);
    void processEvents();

    Widgets m_widgets;
    ShowEnd m_showEnd;
    StopRequested m_stopRequested;
    AskMassRemoval m_askMassRemoval;
    QElapsedTimer m_sinceUpdate;
    // A bar takes an int; longer runs are shown in steps of this many records.
    std::int64_t m_step = 1;
    std::int64_t m_maximum = 0;
    std::int64_t m_value = 0;
    std::int64_t m_count = 0;
    std::string m_status;
    std::string m_warnings; // said with the end message
    transfer::StatusColour m_colour = transfer::StatusColour::Green;
    bool m_dirty = false;
};

} // namespace korvex::ui
