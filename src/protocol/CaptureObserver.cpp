/*
 * Feeds a link's packet and raw-transfer events into a capture writer. CaptureObserver turns each
 * event into a record with CaptureRecordOf and writes it under the interface index it got from the
 * writer. LinkCapture keeps that observer subscribed while it lives; Finish flushes pending
 * events, unsubscribes, and tells the writer how many observer events the link dropped in between.
 */
#include "protocol/CaptureObserver.h"

#include "protocol/Communication.h"

CaptureObserver::CaptureObserver(CaptureWriter& writer, const CaptureInterface& interface, bool usb)
    : m_writer(writer),
      m_link(writer.AddInterface(interface)),
      m_transport(usb ? CaptureTransport::Usb : CaptureTransport::Serial) {}

void CaptureObserver::OnLinkEvent(const LinkEvent& event) {
    CaptureRecord record;
    if (CaptureRecordOf(event, m_transport, record)) {
        m_writer.Write(m_link, std::move(record));
    }
}

LinkCapture::LinkCapture(CCommunication& link, CaptureWriter& writer, const CaptureInterface& interface,
                         bool usb)
    : m_link(link),
      m_writer(writer),
      m_observer(writer, interface, usb),
      m_droppedBefore(link.DroppedObserverEvents()) {
    m_link.Subscribe(&m_observer);
}

void LinkCapture::Finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_link.FlushObservers();
    m_link.Unsubscribe(&m_observer);
    // Only drops since construction count, by subtracting the count taken then.
    m_writer.NoteMissed(m_link.DroppedObserverEvents() - m_droppedBefore);
}

bool CaptureRecordOf(const LinkEvent& event, CaptureTransport transport, CaptureRecord& record) {
    // Bulk-transfer beginnings and ends, and any other kind, yield no record.
    if (event.kind != LinkEventKind::Packet && event.kind != LinkEventKind::RawTransfer) {
        return false;
    }
    record.timeUs = event.timeUs;
    record.inbound = event.direction == PacketDirection::Received;
    record.transport = transport;
    record.bytes = event.bytes;
    if (event.kind == LinkEventKind::RawTransfer) {
        record.kind = CaptureRecordKind::RawTransfer;
        record.rawCommand = event.transfer.command;
    } else {
        record.kind = CaptureRecordKind::Packet;
        record.comment = PacketFateText(event.fate);
    }
    return true;
}
