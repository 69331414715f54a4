/*
 * Sends every message box through one replaceable handler held in a function-local static; with
 * none installed, prints "[title] text" to stderr and answers IDOK.
 */
#include "platform/MessageBox.h"

#include <cstdio>

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // The old handler is moved out and returned, so the caller can restore it later.
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

int ShowMessageBox(const std::string& text, const std::string& title, unsigned flags) {
    if (Handler()) {
        return Handler()(text, title, flags);
    }
    std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
    return IDOK;
}
