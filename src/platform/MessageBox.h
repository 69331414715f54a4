#pragma once
#include <functional>
#include <string>

#include "platform/MessageBoxFlags.h"

// Shows a modal message box without owner and returns the button pressed. Until a program binds a real
// implementation, the text goes to stderr and the answer is IDOK.
using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& title, unsigned flags)>;

// Installs a handler and returns the one it replaces. An empty handler restores the default.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int ShowMessageBox(const std::string& text, const std::string& title, unsigned flags);
