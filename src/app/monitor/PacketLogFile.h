#pragma once
#include <functional>
#include <string>

#include "app/monitor/PacketRecord.h"

// The packet log saved as a file: plain text, one trace line per row as the command-line tool writes them,
// or CSV, one field per column and the whole packet in hex. Files are written whole or not at all.

enum class PacketLogFormat { Text, Csv };

// One CSV field: quoted when it holds a comma, a quote or a line break, and prefixed with ' when it begins
// with = + - @ (or a tab or carriage return), so that a spreadsheet never takes it for a formula.
std::string CsvField(const std::string& text);

// The CSV header line and the line of one record, each with its line end.
std::string PacketLogCsvHeader();
std::string PacketLogCsvLine(const PacketRecord& record);

// Writes the records that `next` hands out, one after the other until it gives null, to the path.
// False when the file could not be written; it is then as it was.
bool SavePacketLog(const char* pszPath, PacketLogFormat format,
                   const std::function<const PacketRecord*()>& next);
