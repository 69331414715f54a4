#pragma once
#include <QCoreApplication>
#include <QFrame>
#include <QString>

#include "station/RunRecord.h"

class QLabel;
class QProgressBar;

// One port of the production station: its name, the module's serial number, the step it is at, the steps
// done of the plan's, and how its last run ended in a colour the operator sees across the room (green pass,
// red fail or error, neutral while it runs or waits), with the failing step's message below.
class StationTile : public QFrame {
    Q_DECLARE_TR_FUNCTIONS(StationTile)

public:
    enum class State { Waiting, Running, Passed, Failed };

    StationTile(const QString& port, QWidget* parent = nullptr);

    // What the core tells of the port's run, as copied from its events.
    void ShowWaiting(const QString& why);
    void ShowRunStart(const QString& serial, int stepCount);
    void ShowStepStart(int stepIndex, int stepCount, const QString& stepName);
    void ShowStepEnd(int stepIndex, const QString& serial);
    void ShowPrompt(const QString& text);
    // The run's end: its outcome's name, and the message of the step that failed it (empty on a pass).
    void ShowRunEnd(RunOutcome outcome, const QString& serial, const QString& failure);
    void ShowNote(const QString& text);

    QString Port() const;
    QString Serial() const;
    QString Step() const;
    QString Outcome() const;
    QString Message() const;
    int StepsDone() const;
    int StepCount() const;
    State CurrentState() const { return m_state; }

    void Retranslate();

private:
    void SetState(State state);

    State m_state = State::Waiting;
    QLabel* m_port = nullptr;
    QLabel* m_serialCaption = nullptr;
    QLabel* m_serial = nullptr;
    QLabel* m_step = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_outcome = nullptr;
    QLabel* m_message = nullptr;
};
