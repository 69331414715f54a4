/*
 * Answers the simulated module's database commands against two stores: m_ram holds working
 * templates by buffer number, and m_slots holds the stored ones by ID, each slot Empty, Valid or
 * Broken. Each handler reads its little-endian payload and checks sizes, IDs and buffers,
 * returning without an answer of its own when a check fails. On success it changes the stores and
 * answers. Transfers of bulk data take two steps: the command packet is answered and m_phase and
 * m_phaseCommand are recorded, and a later data packet is answered by OnDownTemplateData. Uploads
 * send an answer and then a data packet.
 */
#include <algorithm>

#include "protocol/Bytes.h"
#include "sim/SimModule.h"

// The module's template database commands.

void SimModule::OnStoreTemplate(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int id = GetU16(x.data);
    const int buffer = GetU16(x.data + 2);
    // CheckBuffer gets true where the buffer is dereferenced afterwards, as it is here.
    if (!CheckId(x, id) || !CheckBuffer(x, buffer, true)) {
        return;
    }
    // Broken slots also block a store, so a stored template is never overwritten; it has to be
    // deleted first.
    if (m_slots[id].state != SimSlot::Empty) {
        Reply(x, ERR_TMPL_NOT_EMPTY);
        return;
    }
    if (m_params.duplicationCheck != 0) {
        int score = 0;
        // Searches every slot from 1 to m_capacity, not just the target ID. A result of 0 means no
        // match, which is why IDs start at 1.
        const int holder = FindMatch(*m_ram[buffer], 1, m_capacity, score);
        if (holder != 0) {
            uint8_t values[2];
            PutU16(values, static_cast<uint16_t>(holder));
            // The answer carries the ID that already holds the finger, so the caller can report
            // it.
            Reply(x, ERR_DUPLICATION_ID, values, sizeof(values));
            return;
        }
    }
    m_slots[id].bytes = *m_ram[buffer];
    m_slots[id].state = SimSlot::Valid;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnLoadTemplate(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int id = GetU16(x.data);
    const int buffer = GetU16(x.data + 2);
    // false here: the buffer is about to be overwritten, so it need not hold a template.
    if (!CheckId(x, id) || !CheckBuffer(x, buffer, false)) {
        return;
    }
    if (m_slots[id].state == SimSlot::Empty) {
        Reply(x, ERR_TMPL_EMPTY);
        return;
    }
    // A Broken slot is refused, and its bytes never reach RAM.
    if (m_slots[id].state == SimSlot::Broken) {
        Reply(x, ERR_INVALID_TMPL_DATA);
        return;
    }
    m_ram[buffer] = m_slots[id].bytes;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnUpTemplate(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    const int buffer = GetU16(x.data);
    if (!CheckBuffer(x, buffer, true)) {
        return;
    }
    // The plain answer comes first; the template follows in its own data packet.
    Reply(x, ERR_SUCCESS);
    ReplyData(x, ERR_SUCCESS, m_ram[buffer]->data(), TEMPLATE_SIZE);
}

void SimModule::OnDownTemplate(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    // The announced length covers the 2-byte buffer number plus the template. Any other length is
    // refused before the data phase starts.
    if (GetU16(x.data) != 2 + TEMPLATE_SIZE) {
        Reply(x, ERR_INVALID_PARAM);
        return;
    }
    m_phase = Phase::DownTemplate;
    m_phaseCommand = x.command;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnDownTemplateData(Exchange& x) {
    // The phase is cleared first, so any outcome, error or success, ends the transfer.
    m_phase = Phase::None;
    if (x.size != 2 + TEMPLATE_SIZE) {
        ReplyData(x, ERR_INVALID_PARAM);
        return;
    }
    const int buffer = GetU16(x.data);
    // The number comes straight from GetU16 and cannot be negative, so only the upper bound is
    // checked. The error goes through ReplyData because this answers a data packet.
    if (buffer >= SIM_RAM_BUFFERS) {
        ReplyData(x, ERR_INVALID_BUFFER_ID);
        return;
    }
    // Rejected data leaves the buffer's earlier content in place.
    if (!IsValidTemplate(x.data + 2)) {
        ReplyData(x, ERR_INVALID_TMPL_DATA);
        return;
    }
    SimTemplate bytes;
    std::copy(x.data + 2, x.data + 2 + TEMPLATE_SIZE, bytes.begin());
    m_ram[buffer] = bytes;
    ReplyData(x, ERR_SUCCESS);
}

void SimModule::OnDeleteId(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int first = GetU16(x.data);
    const int last = GetU16(x.data + 2);
    if (!CheckRange(x, first, last)) {
        return;
    }
    bool any = false;
    // The first pass only looks, so a range with nothing to delete changes nothing.
    for (int id = first; id <= last; ++id) {
        any = any || m_slots[id].state != SimSlot::Empty;
    }
    if (!any) {
        // Deleting ID 5 alone from an empty slot gives ERR_TMPL_EMPTY; deleting 3 to 5 when all
        // three are empty gives ERR_ALL_TMPL_EMPTY.
        Reply(x, first == last ? ERR_TMPL_EMPTY : ERR_ALL_TMPL_EMPTY);
        return;
    }
    for (int id = first; id <= last; ++id) {
        // Resets the whole slot, including its note, and clears Broken slots too.
        m_slots[id] = Slot();
    }
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnGetEmptyId(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int first = GetU16(x.data);
    const int last = GetU16(x.data + 2);
    if (!CheckRange(x, first, last)) {
        return;
    }
    // Answers the lowest empty ID. With 1 and 2 filled and a range of 1 to 10, the answer is 2 in
    // its 2-byte value.
    for (int id = first; id <= last; ++id) {
        if (m_slots[id].state == SimSlot::Empty) {
            uint8_t values[2];
            PutU16(values, static_cast<uint16_t>(id));
            Reply(x, ERR_SUCCESS, values, sizeof(values));
            return;
        }
    }
    Reply(x, ERR_EMPTY_ID_NOEXIST);
}

void SimModule::OnGetStatus(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    const int id = GetU16(x.data);
    if (!CheckId(x, id)) {
        return;
    }
    // Broken counts as occupied, so the answer is 1 for both Valid and Broken slots.
    const uint8_t status = m_slots[id].state == SimSlot::Empty ? 0 : 1;
    Reply(x, ERR_SUCCESS, &status, 1);
}

void SimModule::OnGetBrokenId(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int first = GetU16(x.data);
    const int last = GetU16(x.data + 2);
    if (!CheckRange(x, first, last)) {
        return;
    }
    int count = 0;
    int firstBroken = 0;
    for (int id = first; id <= last; ++id) {
        if (m_slots[id].state == SimSlot::Broken) {
            // Keeps the first broken ID found. With broken slots 7 and 12 in a range of 1 to 20,
            // the answer is a count of 2 and an ID of 7.
            firstBroken = count == 0 ? id : firstBroken;
            ++count;
        }
    }
    if (count == 0) {
        Reply(x, ERR_BROKEN_ID_NOEXIST);
        return;
    }
    uint8_t values[4];
    PutU16(values, static_cast<uint16_t>(count));
    PutU16(values + 2, static_cast<uint16_t>(firstBroken));
    Reply(x, ERR_SUCCESS, values, sizeof(values));
}

void SimModule::OnGetUserCount(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int first = GetU16(x.data);
    const int last = GetU16(x.data + 2);
    if (!CheckRange(x, first, last)) {
        return;
    }
    // The range is inclusive, hence last + 1. Broken slots are counted along with Valid ones.
    const auto count = std::count_if(m_slots.begin() + first, m_slots.begin() + last + 1,
                                     [](const Slot& slot) { return slot.state != SimSlot::Empty; });
    uint8_t values[2];
    PutU16(values, static_cast<uint16_t>(count));
    Reply(x, ERR_SUCCESS, values, sizeof(values));
}

void SimModule::OnGetEnrolledIdList(Exchange& x) {
    std::vector<uint8_t> bitmap(SimEnrolledBitmapSize(m_capacity), 0);
    for (int id = 1; id <= m_capacity; ++id) {
        if (m_slots[id].state != SimSlot::Empty) {
            // ID n sets bit n % 8 of byte n / 8, so ID 10 sets bit 2 of byte 1. Bit 0 of byte 0
            // stays clear because IDs start at 1.
            bitmap[id / 8] = static_cast<uint8_t>(bitmap[id / 8] | (1 << (id % 8)));
        }
    }
    uint8_t values[2];
    PutU16(values, static_cast<uint16_t>(bitmap.size()));
    // The answer gives the bitmap's length in bytes, and the bitmap follows as a data packet.
    Reply(x, ERR_SUCCESS, values, sizeof(values));
    ReplyData(x, ERR_SUCCESS, bitmap.data(), bitmap.size());
}
