/*
 * Checks and converts the text of dialog edit boxes: whether it is an unsigned 32-bit decimal, its
 * value clamped to int, and its narrow form checked against a field's limit by a caller-given
 * test.
 */
#include "app/dialog/UserInput.h"

#include <climits>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"

bool IsUIntString(const QString& text) {
    if (text.size() > 10) {
        return false;
    }
    // With exactly ten characters, text comparison orders like numbers, so "4294967296" is refused
    // while "4294967295" passes; a ten-character text with a non-digit is refused by the loop
    // below anyway.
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
    // For example "3000000000" gives INT_MAX; accepted texts are at most 4294967295, which
    // qulonglong holds.
    return value > static_cast<qulonglong>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

std::optional<std::string> NarrowFieldText(const QString& text,
                                           std::optional<TextTooLong> (*tooLong)(const std::string&)) {
    std::string narrow = Utf8ToAnsi(text.toStdString());
    // The given check decides; a refusal's text, with its byte count when present, is shown and
    // nothing returned.
    if (const std::optional<TextTooLong> refusal = tooLong(narrow)) {
        // The count of bytes, when there is one, on a line of its own.
        ShowMessageBox(refusal->bytes.empty() ? refusal->text : refusal->text + "\n" + refusal->bytes, "",
                       MB_OK);
        return std::nullopt;
    }
    return narrow;
}
