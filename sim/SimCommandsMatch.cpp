/*
 * Answers the simulated module's commands for making and matching templates. Generate extracts a
 * template from the captured m_image into a RAM buffer. Merge combines consecutive buffers into
 * the first of them. Match compares two buffers, while Identify and Verify compare a buffer
 * against stored slots. Success depends on Threshold(), and a successful Identify or Verify passes
 * through Learn.
 */
#include "protocol/Bytes.h"
#include "sim/SimModule.h"

// The module's template making and matching commands.

void SimModule::OnGenerate(Exchange& x) {
    if (!NeedPayload(x, 2)) {
        return;
    }
    const int buffer = GetU16(x.data);
    // false: the buffer is written, not read, so it may be empty.
    if (!CheckBuffer(x, buffer, false)) {
        return;
    }
    if (m_image.IsEmpty()) {
        Reply(x, ERR_FP_NOT_DETECTED);
        return;
    }
    SimTemplate made;
    // On failure the buffer keeps its earlier template.
    if (!ExtractTemplate(m_image, made)) {
        Reply(x, ERR_BAD_QUALITY);
        return;
    }
    m_ram[buffer] = made;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnMerge(Exchange& x) {
    if (!NeedPayload(x, 3)) {
        return;
    }
    const int buffer = GetU16(x.data);
    const int count = x.data[2];
    if (!CheckBuffer(x, buffer, false)) {
        return;
    }
    // The buffers run from buffer to buffer + count - 1 and must all exist. Buffer 0 with a count
    // of 3 uses 0, 1 and 2; a count of 0 is refused.
    if (count < 1 || buffer + count > SIM_RAM_BUFFERS) {
        Reply(x, ERR_GEN_COUNT);
        return;
    }
    const SimTemplate* parts[SIM_RAM_BUFFERS] = {};
    for (int i = 0; i < count; ++i) {
        if (!m_ram[buffer + i]) {
            Reply(x, ERR_INVALID_TMPL_DATA);
            return;
        }
        parts[i] = &*m_ram[buffer + i];
    }
    SimTemplate merged;
    if (!MergeTemplates(parts, count, merged)) {
        Reply(x, ERR_MERGE_FAIL);
        return;
    }
    // The merged result replaces the first buffer of the run.
    m_ram[buffer] = merged;
    Reply(x, ERR_SUCCESS);
}

void SimModule::OnMatch(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int first = GetU16(x.data);
    const int second = GetU16(x.data + 2);
    if (!CheckBuffer(x, first, true) || !CheckBuffer(x, second, true)) {
        return;
    }
    const uint8_t score = static_cast<uint8_t>(MatchScore(*m_ram[first], *m_ram[second]));
    // The score is sent whether or not it reaches Threshold().
    Reply(x, score >= Threshold() ? ERR_SUCCESS : ERR_VERIFY, &score, 1);
}

void SimModule::OnIdentify(Exchange& x) {
    if (!NeedPayload(x, 6)) {
        return;
    }
    const int buffer = GetU16(x.data);
    const int first = GetU16(x.data + 2);
    const int last = GetU16(x.data + 4);
    if (!CheckBuffer(x, buffer, true) || !CheckRange(x, first, last)) {
        return;
    }
    bool any = false;
    // Only Valid slots count here, so a range holding only Broken slots is answered as empty.
    for (int id = first; id <= last && !any; ++id) {
        any = m_slots[id].state == SimSlot::Valid;
    }
    if (!any) {
        Reply(x, ERR_ALL_TMPL_EMPTY);
        return;
    }
    int score = 0;
    const int id = FindMatch(*m_ram[buffer], first, last, score);
    // FindMatch gives 0 when nothing matches.
    if (id == 0) {
        Reply(x, ERR_IDENTIFY);
        return;
    }
    uint8_t values[3];
    PutU16(values, static_cast<uint16_t>(id));
    values[2] = Learn(id, *m_ram[buffer], score);
    Reply(x, ERR_SUCCESS, values, sizeof(values));
}

void SimModule::OnVerify(Exchange& x) {
    if (!NeedPayload(x, 4)) {
        return;
    }
    const int id = GetU16(x.data);
    const int buffer = GetU16(x.data + 2);
    if (!CheckId(x, id) || !CheckBuffer(x, buffer, true)) {
        return;
    }
    if (m_slots[id].state == SimSlot::Empty) {
        Reply(x, ERR_TMPL_EMPTY);
        return;
    }
    if (m_slots[id].state == SimSlot::Broken) {
        Reply(x, ERR_INVALID_TMPL_DATA);
        return;
    }
    const int score = MatchScore(m_slots[id].bytes, *m_ram[buffer]);
    // Offsets 10-11 repeat the ID; offset 12 is the learn result, 0 when nothing was learned.
    uint8_t values[3];
    PutU16(values, static_cast<uint16_t>(id));
    values[2] = 0;
    // A miss still answers with the ID, and the learn byte stays 0.
    if (score < Threshold()) {
        Reply(x, ERR_VERIFY, values, sizeof(values));
        return;
    }
    values[2] = Learn(id, *m_ram[buffer], score);
    Reply(x, ERR_SUCCESS, values, sizeof(values));
}
