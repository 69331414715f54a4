/*
 * Builds one port's tile as a column of labels over a progress bar and updates it from the calls
 * the window makes for each run event. The getters read the labels' text and the bar's values
 * back, so the widgets themselves hold everything the tile shows. A run goes ShowRunStart, then
 * ShowStepStart and ShowStepEnd for each step, then ShowRunEnd, which colours the outcome label.
 * SetState records m_state, which ShowWaiting reads so that a waiting reason cannot overwrite a
 * running port's message.
 */
#include "app/station/StationTile.h"

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

StationTile::StationTile(const QString& port, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("stationTile"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    m_port = new QLabel(port, this);
    QFont bold = m_port->font();
    bold.setBold(true);
    m_port->setFont(bold);
    layout->addWidget(m_port);
    auto* serialRow = new QHBoxLayout;
    m_serialCaption = new QLabel(this);
    m_serial = new QLabel(this);
    m_serial->setObjectName(QStringLiteral("serial"));
    m_serial->setTextInteractionFlags(Qt::TextSelectableByMouse);
    serialRow->addWidget(m_serialCaption);
    serialRow->addWidget(m_serial, 1);
    layout->addLayout(serialRow);
    m_step = new QLabel(this);
    m_step->setObjectName(QStringLiteral("step"));
    layout->addWidget(m_step);
    m_progress = new QProgressBar(this);
    // A 0..1 range at value 0 shows an empty bar before any run; a 0..0 range would turn the bar
    // into a busy indicator.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("outcome"));
    m_outcome->setAlignment(Qt::AlignCenter);
    m_outcome->setMinimumHeight(64);
    QFont big = m_outcome->font();
    // The outcome is readable from a distance: a 10 pt default becomes 25 pt.
    big.setPointSizeF(big.pointSizeF() * 2.5);
    big.setBold(true);
    m_outcome->setFont(big);
    // Without auto-fill, the Window colour that SetState puts in the palette would not paint the
    // label's background, and no green or red would show.
    m_outcome->setAutoFillBackground(true);
    layout->addWidget(m_outcome);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    layout->addStretch(1);
    // The tile starts neutral, with the caption text already set.
    Retranslate();
    SetState(State::Waiting);
}

void StationTile::Retranslate() {
    m_serialCaption->setText(tr("Serial number:"));
}

void StationTile::SetState(State state) {
    m_state = state;
    QPalette palette = m_outcome->palette();
    switch (state) {
        case State::Passed:
            palette.setColor(QPalette::Window, QColor(0x2e, 0xa0, 0x43));
            palette.setColor(QPalette::WindowText, Qt::white);
            break;
        case State::Failed:
            palette.setColor(QPalette::Window, QColor(0xc6, 0x28, 0x28));
            palette.setColor(QPalette::WindowText, Qt::white);
            break;
        case State::Waiting:
        case State::Running:
            // Waiting and Running go back to a default palette, which drops the previous run's
            // green or red.
            palette = QPalette();
            break;
    }
    m_outcome->setPalette(palette);
}

void StationTile::ShowWaiting(const QString& why) {
    // A waiting reason is ignored during a run; after a run ends, it replaces the failure message.
    if (m_state == State::Running) {
        return;
    }
    m_message->setText(why);
}

void StationTile::ShowRunStart(const QString& serial, int stepCount) {
    SetState(State::Running);
    m_serial->setText(serial);
    m_step->clear();
    m_outcome->clear();
    m_message->clear();
    // A plan with no steps still gets a 0..1 range, so the bar never becomes a busy indicator;
    // with 5 steps, the range is 0..5.
    m_progress->setRange(0, stepCount > 0 ? stepCount : 1);
    m_progress->setValue(0);
}

void StationTile::ShowStepStart(int stepIndex, int stepCount, const QString& stepName) {
    // Indexes are zero-based but shown one-based: index 2 of 5 named "Measure" reads "3/5
    // Measure".
    m_step->setText(QStringLiteral("%1/%2 %3").arg(stepIndex + 1).arg(stepCount).arg(stepName));
    if (stepCount > 0) {
        m_progress->setRange(0, stepCount);
    }
}

void StationTile::ShowStepEnd(int stepIndex, const QString& serial) {
    // The value counts finished steps: the end of index 2 sets it to 3.
    m_progress->setValue(stepIndex + 1);
    // An empty serial keeps the one already shown.
    if (!serial.isEmpty()) {
        m_serial->setText(serial);
    }
}

void StationTile::ShowPrompt(const QString& text) {
    m_message->setText(text);
}

void StationTile::ShowRunEnd(RunOutcome outcome, const QString& serial, const QString& failure) {
    if (!serial.isEmpty()) {
        m_serial->setText(serial);
    }
    if (outcome == RunOutcome::Pass) {
        // Only a pass fills the bar; after a failure, it stays at the steps finished, which shows
        // where the run stopped.
        m_progress->setValue(m_progress->maximum());
    }
    // Every outcome other than Pass shows in red.
    SetState(outcome == RunOutcome::Pass ? State::Passed : State::Failed);
    m_outcome->setText(QString::fromLatin1(RunOutcomeName(outcome)).toUpper());
    m_message->setText(failure);
}

void StationTile::ShowNote(const QString& text) {
    if (!text.isEmpty()) {
        // A note is appended on a new line rather than replacing the text, so it stays beside a
        // failure message.
        m_message->setText(m_message->text().isEmpty() ? text : m_message->text() + QLatin1Char('\n') + text);
    }
}

QString StationTile::Port() const {
    return m_port->text();
}
QString StationTile::Serial() const {
    return m_serial->text();
}
QString StationTile::Step() const {
    return m_step->text();
}
QString StationTile::Outcome() const {
    return m_outcome->text();
}
QString StationTile::Message() const {
    return m_message->text();
}
int StationTile::StepsDone() const {
    return m_progress->value();
}
// This returns 1, not 0, for a plan without steps, because of the range set in ShowRunStart.
int StationTile::StepCount() const {
    return m_progress->maximum();
}
