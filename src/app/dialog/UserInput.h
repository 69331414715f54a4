#pragma once
#include <QString>

// True for a plain decimal number of 1 to 10 digits that is at most 4294967295: no sign, blank or
// separator.
bool IsUIntString(const QString& text);

// The decimal number of a text that IsUIntString accepts, as a signed 32-bit value: numbers above
// 2147483647 become 2147483647.
int ToSaturatedInt(const QString& text);
