#pragma once
#include <QString>
#include <optional>
#include <string>

#include "operations/FieldText.h"

// True for a plain decimal number of 1 to 10 digits that is at most 4294967295: no sign, blank or
// separator.
bool IsUIntString(const QString& text);

// The decimal number of a text that IsUIntString accepts, as a signed 32-bit value: numbers above
// 2147483647 become 2147483647.
int ToSaturatedInt(const QString& text);

// The box's text in the system's narrow character set, when it fits the module's field as the check says;
// otherwise nothing, after a message box told the user why.
std::optional<std::string> NarrowFieldText(const QString& text,
                                           std::optional<TextTooLong> (*tooLong)(const std::string&));
