/*
 * A modal dialog asks how a restore treats IDs that are already enrolled (Refuse, Skip or
 * Overwrite) and whether to empty the module first. Behind it sits a replaceable chooser hook.
 * ChooseRestore calls the installed chooser when there is one. Otherwise it runs the dialog and
 * returns its Choice on OK, or nothing on Cancel. SetRestoreChooser swaps the hook, which is held
 * in a function-local static.
 */
#include "app/dialog/RestoreChoiceDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

RestoreChooser& InstalledChooser() {
    // The chooser is built on first call and starts empty, so ChooseRestore shows the dialog until
    // a chooser is installed.
    static RestoreChooser s_chooser;
    return s_chooser;
}

}  // namespace

RestoreChoiceDialog::RestoreChoiceDialog(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    m_question = new QLabel(this);
    m_refuse = new QRadioButton(this);
    m_skip = new QRadioButton(this);
    m_overwrite = new QRadioButton(this);
    // The three radio buttons share one parent, so ticking one unticks the others. Refuse starts
    // ticked, which matches RestoreChoice's default.
    m_refuse->setChecked(true);
    m_clean = new QCheckBox(this);
    // The casts give the braced list one element type. Controls are stacked top to bottom in this
    // order.
    for (QWidget* control :
         {static_cast<QWidget*>(m_question), static_cast<QWidget*>(m_refuse), static_cast<QWidget*>(m_skip),
          static_cast<QWidget*>(m_overwrite), static_cast<QWidget*>(m_clean)}) {
        layout->addWidget(control);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Retranslate();
}

void RestoreChoiceDialog::Retranslate() {
    setWindowTitle(tr("Restore Database"));
    m_question->setText(tr("When an ID of the backup is already enrolled on the module:"));
    m_refuse->setText(tr("Refuse: write nothing and list those IDs"));
    m_skip->setText(tr("Skip: keep the module's template"));
    m_overwrite->setText(tr("Overwrite: replace the module's template"));
    m_clean->setText(tr("Delete every template on the module first (clean restore)"));
}

void RestoreChoiceDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}

RestoreChoice RestoreChoiceDialog::Choice() const {
    RestoreChoice choice;
    // Refuse is the fallback. With neither Skip nor Overwrite ticked, the choice is Refuse.
    choice.policy = m_skip->isChecked()        ? RestorePolicy::Skip
                    : m_overwrite->isChecked() ? RestorePolicy::Overwrite
                                               : RestorePolicy::Refuse;
    choice.clean = m_clean->isChecked();
    return choice;
}

void RestoreChoiceDialog::SetChoice(const RestoreChoice& choice) {
    QRadioButton* ticked = choice.policy == RestorePolicy::Skip        ? m_skip
                           : choice.policy == RestorePolicy::Overwrite ? m_overwrite
                                                                       : m_refuse;
    // Auto-exclusivity clears the other two buttons. Any policy other than Skip or Overwrite ticks
    // Refuse.
    ticked->setChecked(true);
    m_clean->setChecked(choice.clean);
}

RestoreChooser SetRestoreChooser(RestoreChooser chooser) {
    // The stored chooser is overwritten right after the move, so its moved-from state never shows.
    // Returning the previous chooser lets the caller put it back later.
    RestoreChooser previous = std::move(InstalledChooser());
    InstalledChooser() = std::move(chooser);
    return previous;
}

std::optional<RestoreChoice> ChooseRestore(QWidget* parent) {
    if (InstalledChooser()) {
        // The chooser's answer is passed on as-is, including nothing for a cancel, and no dialog
        // is built.
        return InstalledChooser()(parent);
    }
    RestoreChoiceDialog dialog(parent);
    // Any result other than Accepted, such as Cancel, Escape or the close box, yields nothing.
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Choice();
}
