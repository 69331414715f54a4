#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/monitor/PacketRecord.h"
#include "protocol/Pcapng.h"

// The packet log saved as a file: plain text, one trace line per row as the command-line tool writes them,
// CSV, one field per column and the whole packet in hex, or a pcapng capture (docs/capture-format.md) of
// its packet rows, with or without the payloads of templates and images. Files are written whole or not
// at all.

enum class PacketLogFormat { Text, Csv, Pcapng, PcapngPrivate };

// One CSV field: quoted when it holds a comma, a quote or a line break, and prefixed with ' when it begins
// with = + - @ (or a tab or carriage return), so that a spreadsheet never takes it for a formula.
std::string CsvField(const std::string& text);

// The CSV header line and the line of one record, each with its line end.
std::string PacketLogCsvHeader();
std::string PacketLogCsvLine(const PacketRecord& record);

// A connection the log's records passed on: an interface of a capture saved from it.
struct PacketLogLink {
    CaptureInterface interface;
    bool usb = false;
};

// The interface of a capture saved from a log that was told of no connection.
extern const CaptureInterface PACKET_LOG_CAPTURE_INTERFACE;

// The Enhanced Packet Block of a packet row (its wall-clock time, direction, bytes and the link's mark) on
// the capture's interface of the number given, its template or image payload left out when asked; false for
// a transfer's or a repeat's row, which holds no bytes and goes into no capture.
bool PacketLogCaptureRecord(const PacketRecord& record, bool leaveOut, std::vector<uint8_t>& block,
                            uint32_t interfaceId = 0, bool usb = false);

// Writes the records that `next` hands out, one after the other until it gives null, to the path.
// False when the file could not be written; it is then as it was.
// A capture has one interface for each of the links, in their order.
bool SavePacketLog(const char* pszPath, PacketLogFormat format,
                   const std::function<const PacketRecord*()>& next,
                   const std::vector<PacketLogLink>& links = {});
