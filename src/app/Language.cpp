#include "app/Language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTranslator>

namespace {

struct Installed {
    QPointer<QTranslator> translator;
    QString locale;
};

Installed& Current() {
    static Installed s_installed;
    return s_installed;
}

// Qt's own words on the buttons of the programs' dialogs and message boxes: the programs bring no Qt
// translations, so their files hold these too, under Qt's context.
[[maybe_unused]] const char* const kQtButtonTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),
};

}  // namespace

bool SetWindowLanguage(const QString& locale) {
    Installed& current = Current();
    if (locale == current.locale) {
        return true;
    }
    QTranslator* next = nullptr;
    if (!locale.isEmpty()) {
        next = new QTranslator(QCoreApplication::instance());
        if (!next->load(QStringLiteral(":/i18n/whorlix_%1.qm").arg(locale))) {
            delete next;
            next = nullptr;
        }
    }
    if (current.translator != nullptr) {
        QCoreApplication::removeTranslator(current.translator);
        delete current.translator.data();
    }
    current.translator = next;
    current.locale = next != nullptr ? locale : QString();
    if (next != nullptr) {
        QCoreApplication::installTranslator(next);
    }
    // Qt posts the change to every window; they take it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    return locale == current.locale;
}

QString WindowLanguage() {
    return Current().locale;
}

std::string TranslateWords(const char* context, const char* pattern) {
    return QCoreApplication::translate(context, pattern).toStdString();
}
