#include "ui/RunProgress.h"

#include "core/Texts.h"
#include "ui/Captions.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <limits>

namespace korvex::ui {

namespace {

// Fast enough that the window answers within a tenth of a second.
constexpr qint64 kUpdateMilliseconds = 25;

void setColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

RunProgress::RunProgress(Widgets widgets, ShowEnd showEnd, StopRequested stopRequested, AskMassRemoval askMassRemoval)
    : m_widgets(widgets), m_showEnd(std::move(showEnd)), m_stopRequested(std::move(stopRequested)),
      m_askMassRemoval(std::move(askMassRemoval)) {
    m_sinceUpdate.start();
}

void RunProgress::progressRange(std::int64_t maximum) {
    m_maximum = maximum;
    m_step = maximum / std::numeric_limits<int>::max() + 1;
    m_dirty = true;
    // The statement has run and the records are counted: a good moment to let the window answer.
    processEvents();
}

// The layout gives the count room for five digits; from 100000 on the field grows to the right and
// the closing bracket after it moves along.
void RunProgress::fitCount(QLabel* count) {
    const int needed = count->fontMetrics().horizontalAdvance(count->text()) + 2;
    if (needed <= count->width()) {
        return;
    }
    const int grow = needed - count->width();
    count->resize(needed, count->height());
    if (auto* close =
            count->parentWidget()->findChild<QLabel*>(QStringLiteral("Label20"), Qt::FindDirectChildrenOnly)) {
        close->move(close->x() + grow, close->y());
    }
}

void RunProgress::progressValue(std::int64_t value) {
    m_value = value;
    m_dirty = true;
}

void RunProgress::status(const std::string& text, transfer::StatusColour colour) {
    m_status = text;
    m_colour = colour;
    m_dirty = true;
}

void RunProgress::transferred(std::int64_t count) {
    m_count = count;
    m_dirty = true;
}

void RunProgress::waitingForArchive(const std::string& archive) {
    m_status = core::formatText(core::text(core::TextKey::WaitingForArchive, m_widgets.language), {archive});
    m_colour = transfer::StatusColour::Red;
    m_dirty = true;
    update();
}

RunProgress::MassRemoval RunProgress::massRemoval(std::int64_t removals, std::int64_t ownItems) {
    update(); // the question comes over a window that shows where the run stands
    return m_askMassRemoval ? m_askMassRemoval(removals, ownItems) : MassRemoval::Refuse;
}

// Said with the end message: a line in the status label would be gone with the next record.
void RunProgress::warning(const std::string& text) {
    m_warnings += (m_warnings.empty() ? "" : "\n") + text;
}

void RunProgress::finished(const std::string& endMessage) {
    // The run is complete: the bar stands full while the end message is read, not one record short.
    m_value = m_maximum;
    m_dirty = true;
    update();
    m_showEnd(fromUtf8(m_warnings.empty() ? endMessage : endMessage + "\n\n" + m_warnings));
}

bool RunProgress::yield() {
    if (m_sinceUpdate.elapsed() >= kUpdateMilliseconds) {
        processEvents();
    }
    return !m_stopRequested();
}

void RunProgress::processEvents() {
    update();
    QCoreApplication::processEvents();
    m_sinceUpdate.restart();
}

void RunProgress::clear() {
    update();
    m_widgets.progress->setValue(0);
    m_widgets.count->clear();
}

void RunProgress::update() {
    if (!m_dirty) {
        return;
    }
    m_dirty = false;
    m_widgets.progress->setRange(0, static_cast<int>(m_maximum / m_step));
    m_widgets.progress->setValue(static_cast<int>(m_value / m_step));
    m_widgets.status->setText(fromUtf8(m_status));
    setColour(m_widgets.status, m_colour == transfer::StatusColour::Red ? kStatusRed : kStatusGreen);
    if (m_count > 0) {
        m_widgets.count->setText(QString::number(m_count));
        fitCount(m_widgets.count);
    }
}

} // namespace korvex::ui
