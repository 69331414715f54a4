#pragma once
#include <QString>
#include <string>

// The language of everything the programs add to the base window: the menus, the About box, the packet
// monitor, the database dialogs and the reasons of failed opens. The sources are English; every other
// language has its translation file in translations/ (whorlix_<locale>.ts), which the build compiles into
// the program's resources. The base dialog's own controls keep their texts of the profile tables.

// Simplified Chinese: the base dialog's 中文.
inline const QString kChineseLocale = QStringLiteral("zh_CN");

// Puts the program into the language of the locale ("zh_CN"), or into English for an empty one; the
// windows already shown follow at once. False, and English, when the program holds no translation for it.
bool SetWindowLanguage(const QString& locale);
// The locale of the language in effect; empty for English.
QString WindowLanguage();

// The link's words (Wording) through the program's translation.
std::string TranslateWords(const char* context, const char* pattern);
