#pragma once
#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "protocol/Packet.h"

// Records the packet notifications with the packet's size at that moment.
class NotifyRecorder : public IWindowTarget {
public:
    struct Note {
        uint32_t message;
        int32_t length;
        bool operator==(const Note&) const = default;
    };
    intptr_t WindowProc(uint32_t message, uintptr_t, intptr_t) override {
        notes.push_back({message, g_packetLength});
        return 0;
    }
    std::vector<Note> notes;
};
