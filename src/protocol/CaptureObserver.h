#pragma once
#include <cstdint>

#include "protocol/CaptureWriter.h"
#include "protocol/LinkObservers.h"

// Writes what one link passes into a capture: each packet and each raw transfer as a record of the link's
// interface; the beginnings and ends of bulk transfers are no records (their chunks are). Subscribe it to
// the link; several observers of several links may share one writer.
class CaptureObserver : public LinkObserver {
public:
    CaptureObserver(CaptureWriter& writer, const CaptureInterface& interface, bool usb);
    void OnLinkEvent(const LinkEvent& event) override;
    bool WantsRawTransfers() const override { return true; }

private:
    CaptureWriter& m_writer;
    uint32_t m_link;
    CaptureTransport m_transport;
};

class CCommunication;

// One link's share of a capture while it lives: its observer subscribed to the link from the start, and at
// the end every event handed over, the observer gone, and what the link's observers missed meanwhile noted
// in the writer (whose Close then tells it).
class LinkCapture {
public:
    LinkCapture(CCommunication& link, CaptureWriter& writer, const CaptureInterface& interface, bool usb);
    ~LinkCapture() { Finish(); }
    LinkCapture(const LinkCapture&) = delete;
    LinkCapture& operator=(const LinkCapture&) = delete;
    // Ends the link's share now; the destructor does nothing more after it.
    void Finish();

private:
    CCommunication& m_link;
    CaptureWriter& m_writer;
    CaptureObserver m_observer;
    uint64_t m_droppedBefore;
    bool m_finished = false;
};

// The record of a packet or raw transfer event (interface 0): its bytes, direction, wall-clock time and
// the link's mark for a packet it passed over ("passed over: answer to another command"). False for the
// events that make no record.
bool CaptureRecordOf(const LinkEvent& event, CaptureTransport transport, CaptureRecord& record);
