/*
 * Shows the platform's message box calls as QMessageBox. The flags word splits into an icon part
 * and a button part, both mapped to Qt's enums, and the clicked button is mapped back to the ID
 * codes callers test.
 */
#include "app/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace {

QMessageBox::Icon IconOf(unsigned flags) {
    // Only the icon bits count; a value that matches none of the four gives no icon.
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int Show(const std::string& text, const std::string& title, unsigned flags) {
    const QString caption = title.empty() ? QApplication::applicationName() : QString::fromStdString(title);
    QMessageBox box(IconOf(flags), caption, QString::fromStdString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Only OK/Cancel and Yes/No are told apart; every other button code shows a single OK.
    switch (flags & 0x0F) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    // Every result other than Cancel, Yes and No, Ok among them, reports IDOK.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

}  // namespace

void BindMessageBoxesToQt() {
    SetMessageBoxHandler(Show);
}
