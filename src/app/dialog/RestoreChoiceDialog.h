#pragma once
#include <QCoreApplication>
#include <QDialog>
#include <functional>
#include <optional>

#include "store/ModuleRestore.h"

class QCheckBox;
class QLabel;
class QRadioButton;

// What the user chose for a restore: what to do with IDs already enrolled, and whether to empty the module
// first.
struct RestoreChoice {
    RestorePolicy policy = RestorePolicy::Refuse;
    bool clean = false;
};

// The small dialog that asks it: three choices for clashing IDs (Refuse ticked) and the clean restore.
class RestoreChoiceDialog : public QDialog {
    Q_DECLARE_TR_FUNCTIONS(RestoreChoiceDialog)

public:
    explicit RestoreChoiceDialog(QWidget* parent = nullptr);
    RestoreChoice Choice() const;
    void SetChoice(const RestoreChoice& choice);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The texts of the language in effect.
    void Retranslate();

    QLabel* m_question = nullptr;
    QRadioButton* m_refuse = nullptr;
    QRadioButton* m_skip = nullptr;
    QRadioButton* m_overwrite = nullptr;
    QCheckBox* m_clean = nullptr;
};

// Asks for the choice; nothing when the user cancelled. Tests replace the dialog with scripted answers.
using RestoreChooser = std::function<std::optional<RestoreChoice>(QWidget* parent)>;

// Installs a chooser and returns the one it replaces; an empty one restores the dialog.
RestoreChooser SetRestoreChooser(RestoreChooser chooser);
std::optional<RestoreChoice> ChooseRestore(QWidget* parent);
