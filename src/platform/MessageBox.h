#pragma once
#include <functional>
#include <string>

// Message box flags and answers, with the numbers the callers and the tests use for them.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_OKCANCEL = 0x0001;
constexpr unsigned MB_YESNO = 0x0004;
constexpr unsigned MB_ICONERROR = 0x0010;
constexpr unsigned MB_ICONQUESTION = 0x0020;
constexpr unsigned MB_ICONWARNING = 0x0030;
constexpr unsigned MB_ICONINFORMATION = 0x0040;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message box without owner and returns the button pressed. Until a program binds a real
// implementation, the text goes to stderr and the answer is IDOK.
using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& title, unsigned flags)>;

// Installs a handler and returns the one it replaces. An empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int ShowMessageBox(const std::string& text, const std::string& title, unsigned flags);
