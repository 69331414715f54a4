#include "app/dialog/UserInput.h"

#include <climits>

bool IsUIntString(const QString& text) {
    if (text.size() > 10) {
        return false;
    }
    if (text.size() == 10 && text > QStringLiteral("4294967295")) {
        return false;
    }
    if (text.isEmpty()) {
        return false;
    }
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

int ToSaturatedInt(const QString& text) {
    const qulonglong value = text.toULongLong();
    return value > static_cast<qulonglong>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}
