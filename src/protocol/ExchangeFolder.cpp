#include "protocol/ExchangeFolder.h"

ExchangeFolder::Step ExchangeFolder::EndRun() {
    Step step;
    step.endedRepeats = m_repeats;
    m_repeats = 0;
    if (m_held) {
        // A repeat of the command that got another answer, or none: it is shown after all.
        step.show.push_back(std::move(*m_held));
        m_held.reset();
        m_hasLast = false;
    }
    return step;
}

ExchangeFolder::Step ExchangeFolder::Take(const LinkEvent& event) {
    const bool packet = event.kind == LinkEventKind::Packet;
    const bool sent = packet && event.direction == PacketDirection::Sent;
    if (sent && !m_held && m_hasLast && event.bytes == m_lastSent) {
        // It may repeat the last exchange: it is shown only if its answer differs.
        m_held = event;
        return {};
    }
    if (packet && !sent && m_held && event.bytes == m_lastReceived && event.fate == m_lastFate) {
        m_held.reset();
        ++m_repeats;
        return {};
    }
    const bool answersHeld = packet && !sent && m_held.has_value();
    Step step = EndRun();
    step.show.push_back(event);
    if (sent) {
        m_lastSent = event.bytes;
        m_sentShown = true;
        m_hasLast = false;
        return step;
    }
    // An answer to the packet sent last completes an exchange that the next may repeat.
    m_hasLast = packet && (m_sentShown || answersHeld);
    m_lastReceived = event.bytes;
    m_lastFate = event.fate;
    m_sentShown = false;
    return step;
}

ExchangeFolder::Step ExchangeFolder::Finish() {
    return EndRun();
}

std::string RepeatedExchangeText(uint64_t repeats) {
    return "the exchange above repeated " + std::to_string(repeats) +
           (repeats == 1 ? " more time" : " more times");
}
