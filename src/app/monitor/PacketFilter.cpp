/*
 * Proxy over the packet log that hides rows by command code and direction; each setter re-runs the
 * row filter, so attached views update at once.
 */
#include "app/monitor/PacketFilter.h"

#include "app/monitor/PacketLogModel.h"

PacketFilter::PacketFilter(PacketLogModel& log, QObject* parent) : QSortFilterProxyModel(parent), m_log(log) {
    setSourceModel(&log);
}

void PacketFilter::SetCommand(int nCommand) {
    m_command = nCommand;
    invalidateRowsFilter();
}

void PacketFilter::SetDirection(Direction direction) {
    m_direction = direction;
    invalidateRowsFilter();
}

bool PacketFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // Only top-level rows inside the log's range are accepted.
    if (sourceParent.isValid() || sourceRow < 0 || sourceRow >= m_log.rowCount()) {
        return false;
    }
    const PacketRecord& record = m_log.Record(sourceRow);
    // kAnyCommand (-1) skips the command test; any other value must equal the record's command.
    if (m_command != kAnyCommand && record.Command() != m_command) {
        return false;
    }
    switch (m_direction) {
        case Direction::Sent:
            return record.direction == PacketDirection::Sent;
        case Direction::Received:
            return record.direction == PacketDirection::Received;
        case Direction::Both:
            break;
    }
    return true;
}
