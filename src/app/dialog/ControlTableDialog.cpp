#include "app/dialog/ControlTableDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/dialog/DialogStyle.h"

namespace {

// The dialogs were laid out for a sans serif of Arial's widths; Liberation Sans has them, and the system's
// own sans serif stands in where it is missing. At 13 pixels its average character width, 7.6, rounds up
// to 8 for the dialog units, which gives the captions of the tables room, the Chinese ones included; at
// 12 pixels (9 points) the units come to 7 and the narrow labels lose a letter. Pixels, not points, and
// widths unhinted: the fit must not depend on the screen's resolution or the desktop's font settings.
// A blank is half a pixel narrower than the face's own: at 13 pixels "Com Port :" would otherwise need a
// sliver more than the 31 units of its label.
constexpr int kDialogFontPixels = 13;
constexpr qreal kBlankNarrowing = -0.5;

QFont DialogFont() {
    QFont font = QApplication::font();
    if (QFontDatabase::hasFamily(QStringLiteral("Liberation Sans"))) {
        font.setFamily(QStringLiteral("Liberation Sans"));
    }
    font.setPixelSize(kDialogFontPixels);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setWordSpacing(kBlankNarrowing);
    return font;
}

QPlainTextEdit* CreateTextBox(QWidget* parent, bool horizontalScroll) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(true);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setLineWrapMode(horizontalScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    box->setHorizontalScrollBarPolicy(horizontalScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return box;
}

}  // namespace

ControlTableDialog::ControlTableDialog(const DialogSpec& entry, QWidget* parent)
    : QDialog(parent), m_layout(entry) {
    setFont(DialogFont());
    m_units = DialogUnits::ForFont(font());
    setWindowTitle(QString::fromUtf8(entry.caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_client = new QWidget(this);
    m_client->setFixedSize(m_units.ToPixelsX(entry.width), m_units.ToPixelsY(entry.height));
    // Inside the window on every desktop, so that the window grows by its height wherever it runs.
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_client);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ControlTableDialog::CreateControls() {
    for (int i = 0; i < m_layout.controlCount; ++i) {
        const ControlSpec& entry = m_layout.controls[i];
        QWidget* control = CreateControl(entry);
        QRect place = m_units.ToPixels(entry.x, entry.y, entry.width, entry.height);
        // A drop-down list's template height is its opened height; closed it is one line high.
        if (entry.kind == ControlKind::DropList) {
            place.setHeight(control->sizeHint().height());
        }
        control->setGeometry(place);
        control->setObjectName(QStringLiteral("control%1").arg(entry.id));
        control->setStyle(ControlTableDialogStyle());
        if (entry.kind == ControlKind::GroupBox) {
            control->lower();  // a frame behind the controls it surrounds
        }
        if (entry.id != IDC_STATIC) {
            m_controls.insert(entry.id, control);
        }
        m_entries.append(control);
    }
}

QWidget* ControlTableDialog::CreateControl(const ControlSpec& entry) {
    const QString text = QString::fromUtf8(entry.templateText);
    switch (entry.kind) {
        case ControlKind::DropList:
            return new QComboBox(m_client);
        case ControlKind::PushButton:
        case ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, m_client);
            button->setAutoDefault(false);
            button->setDefault(entry.kind == ControlKind::DefaultButton);
            return button;
        }
        case ControlKind::Edit:
            return new QLineEdit(m_client);
        case ControlKind::ResultEdit:
            return CreateTextBox(m_client, true);
        case ControlKind::TemplateEdit:
            return CreateTextBox(m_client, false);
        case ControlKind::GroupBox:
            return new QGroupBox(text, m_client);
        case ControlKind::Label:
            return new QLabel(text, m_client);
        case ControlKind::RightLabel: {
            auto* label = new QLabel(text, m_client);
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
            return label;
        }
        case ControlKind::FingerView: {
            QWidget* view = CreateFingerView();
            view->setParent(m_client);
            return view;
        }
        case ControlKind::RadioFirst:
        case ControlKind::Radio: {
            auto* radio = new QRadioButton(text, m_client);
            if (entry.kind == ControlKind::RadioFirst || m_currentGroup == nullptr) {
                m_currentGroup = new QButtonGroup(this);
                m_radioGroups.insert(entry.id, m_currentGroup);
            }
            m_currentGroup->addButton(radio, m_currentGroup->buttons().size());
            return radio;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, m_client);
    }
    return new QWidget(m_client);
}

QString ControlTableDialog::ControlText(int id) const {
    QWidget* control = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        return group->title();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return edit->text();
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        // The box shows line breaks as single characters; its text keeps them as carriage return and
        // line feed, as the rest of the program writes them.
        return box->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    if (auto* list = qobject_cast<QComboBox*>(control)) {
        return list->currentText();
    }
    return {};
}

void ControlTableDialog::SetControlText(int id, const QString& text) {
    QWidget* control = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text) {
            edit->setText(text);
        }
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (box->toPlainText() != shown) {
            box->setPlainText(shown);
        }
    }
}

void ControlTableDialog::EnableControl(int id, bool enable) {
    if (QWidget* control = Control(id)) {
        control->setEnabled(enable);
    }
}

bool ControlTableDialog::IsControlEnabled(int id) const {
    QWidget* control = Control(id);
    return control != nullptr && control->isEnabled();
}

void ControlTableDialog::ShowControl(int id, bool show) {
    if (QWidget* control = Control(id)) {
        control->setVisible(show);
    }
}

int ControlTableDialog::CheckedRadio(int firstId) const {
    QButtonGroup* group = m_radioGroups.value(firstId, nullptr);
    return group ? group->checkedId() : -1;
}

void ControlTableDialog::CheckRadio(int firstId, int index) {
    if (QButtonGroup* group = m_radioGroups.value(firstId, nullptr)) {
        if (QAbstractButton* button = group->button(index)) {
            button->setChecked(true);
        }
    }
}
