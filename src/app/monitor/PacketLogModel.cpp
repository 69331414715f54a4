/*
 * Table model of the packet monitor. Records come in through Add into a waiting queue and join the
 * shown rows in batches when a single-shot timer fires, at most every 100 ms. Hold stops that
 * during a bulk transfer, and pausing keeps records waiting. Both queues are bounded by a row
 * count and a byte count from SetLimits: the queue drops its oldest records one by one, while
 * shown rows leave from the front in batches of a hundredth of the row limit. m_dropped counts
 * every removal, so the vertical header keeps numbering rows from the last Clear. Cells are worked
 * out on demand from each record's decode.
 */
#include "app/monitor/PacketLogModel.h"

#include "protocol/ExchangeFolder.h"
#include "protocol/PacketFormat.h"

namespace {

// Waiting records join the table at most this often, many at a time; the commands that lead into a bulk
// transfer are then still waiting when it begins, and join the table after it.
constexpr int FLUSH_INTERVAL_MS = 100;
// A full log drops at least this share of its rows at once.
constexpr size_t DROP_BATCH_DIVISOR = 100;

// Stored untranslated; headerData calls tr() each time, so RetranslateHeaders only needs to
// announce a change.
const char* const kHeaders[PacketLogModel::kColumnCount] = {
    QT_TRANSLATE_NOOP("PacketLogModel", "Time (ms)"), QT_TRANSLATE_NOOP("PacketLogModel", "Dir"),
    QT_TRANSLATE_NOOP("PacketLogModel", "Kind"),      QT_TRANSLATE_NOOP("PacketLogModel", "Command"),
    QT_TRANSLATE_NOOP("PacketLogModel", "Code"),      QT_TRANSLATE_NOOP("PacketLogModel", "Src"),
    QT_TRANSLATE_NOOP("PacketLogModel", "Dst"),       QT_TRANSLATE_NOOP("PacketLogModel", "Length"),
    QT_TRANSLATE_NOOP("PacketLogModel", "Result"),    QT_TRANSLATE_NOOP("PacketLogModel", "Result text"),
    QT_TRANSLATE_NOOP("PacketLogModel", "Checksum"),  QT_TRANSLATE_NOOP("PacketLogModel", "Bytes"),
};

// These columns are right-aligned by data().
bool IsNumberColumn(int column) {
    switch (column) {
        case PacketLogModel::Time:
        case PacketLogModel::Source:
        case PacketLogModel::Destination:
        case PacketLogModel::Length:
        case PacketLogModel::Result:
            return true;
        default:
            return false;
    }
}

}  // namespace

PacketLogModel::PacketLogModel(QObject* parent) : QAbstractTableModel(parent) {
    // The first Add after a flush starts a 100 ms wait, and later Adds within it join the same
    // batch.
    m_flush.setSingleShot(true);
    m_flush.setInterval(FLUSH_INTERVAL_MS);
    connect(&m_flush, &QTimer::timeout, this, [this] { Flush(); });
}

void PacketLogModel::SetLimits(size_t maxRows, size_t maxBytes) {
    m_maxRows = maxRows;
    m_maxBytes = maxBytes;
    DropOldest();
}

void PacketLogModel::Add(PacketRecord&& record) {
    // Only a record's raw bytes count toward the byte limit.
    m_waitingBytes += record.bytes.size();
    m_waiting.push_back(std::move(record));
    DropOldest();
    // A running timer is not restarted, so a steady stream still flushes every 100 ms instead of
    // being put off.
    if (!m_held && !m_flush.isActive()) {
        m_flush.start();
    }
}

void PacketLogModel::DropOldest() {
    // Trims only the waiting queue, counting each record dropped: with maxRows 1000 and 1001
    // waiting, one goes. Shown rows are trimmed in Flush.
    while (!m_waiting.empty() && (m_waiting.size() > m_maxRows || m_waitingBytes > m_maxBytes)) {
        m_waitingBytes -= m_waiting.front().bytes.size();
        m_waiting.pop_front();
        ++m_dropped;
    }
}

void PacketLogModel::Hold(bool bHold) {
    m_held = bHold;
    // While held, Add does not start the timer, so records keep waiting.
    if (m_held) {
        m_flush.stop();
    } else if (!m_waiting.empty()) {
        // What waited through the transfer joins at the next turn of the event loop.
        QTimer::singleShot(0, this, [this] { Flush(); });
    }
}

void PacketLogModel::Flush() {
    m_flush.stop();
    // While paused, the listener is told that records are waiting instead of their being shown.
    if (m_paused && m_waitingListener) {
        m_waitingListener();
    }
    if (m_paused || m_waiting.empty()) {
        return;
    }
    // The oldest rows shown make room for the new ones. Once the log is full they go a hundredth of it at a
    // time: taking rows off the front costs the views a pass over every row, which is then rare.
    size_t leaving = 0;
    size_t leavingBytes = 0;
    // First pass: just enough of the oldest rows to fit both limits, e.g. maxRows 1000 with 1000
    // shown and 5 waiting gives 5.
    while (leaving < m_rows.size() && (m_rows.size() - leaving + m_waiting.size() > m_maxRows ||
                                       m_rowBytes - leavingBytes + m_waitingBytes > m_maxBytes)) {
        leavingBytes += m_rows[leaving].bytes.size();
        ++leaving;
    }
    const size_t batch = m_maxRows / DROP_BATCH_DIVISOR;
    // Second pass widens a removal to the batch: with maxRows 1000 the batch is 10, so those 5
    // become 10. When no row had to leave, none does, and below 100 rows the batch is 0.
    while (leaving > 0 && leaving < batch && leaving < m_rows.size()) {
        leavingBytes += m_rows[leaving].bytes.size();
        ++leaving;
    }
    if (leaving > 0) {
        // The removal is announced and finished before the insert, so views see consistent row
        // numbers.
        beginRemoveRows(QModelIndex(), 0, static_cast<int>(leaving) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(leaving));
        m_rowBytes -= leavingBytes;
        m_dropped += leaving;
        endRemoveRows();
    }
    // DropOldest has kept the waiting queue within both limits, so after the removal the joined
    // rows fit; the queue is not empty here, so the inserted range is valid.
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(m_waiting.size()) - 1);
    for (PacketRecord& record : m_waiting) {
        m_rows.push_back(std::move(record));
    }
    m_rowBytes += m_waitingBytes;
    m_waiting.clear();
    m_waitingBytes = 0;
    endInsertRows();
}

void PacketLogModel::SetPaused(bool bPaused) {
    m_paused = bPaused;
    // Unpausing flushes at once rather than waiting for the timer.
    if (!m_paused) {
        Flush();
    }
}

void PacketLogModel::Clear() {
    CatchUp();
    beginResetModel();
    m_rows.clear();
    m_waiting.clear();
    m_rowBytes = 0;
    m_waitingBytes = 0;
    // Zeroing m_dropped restarts the row numbers at 1.
    m_dropped = 0;
    endResetModel();
}

int PacketLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PacketLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PacketLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return static_cast<int>(IsNumberColumn(index.column()) ? Qt::AlignRight | Qt::AlignVCenter
                                                               : Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const PacketRecord& record = m_rows[static_cast<size_t>(index.row())];
    // Transfer rows skip decoding and get a default PacketFields; their cells come from the
    // transfer summary.
    return CellText(record, record.IsTransfer() ? PacketFields{} : record.Decode(), index.column());
}

QString PacketLogModel::CellText(const PacketRecord& record, const PacketFields& packet, int column) {
    // A repeat row fills only the time, kind and bytes columns.
    if (record.IsRepeats()) {
        return column == Time    ? QString::number(record.timeMs)
               : column == Kind  ? QStringLiteral("repeated")
               : column == Bytes ? QString::fromStdString(RepeatedExchangeText(record.repeats))
                                 : QString();
    }
    const TransferSummary* transfer = record.transfer.get();
    switch (column) {
        case Time:
            return QString::number(record.timeMs);
        case Direction:
            return record.direction == PacketDirection::Sent ? QStringLiteral("TX") : QStringLiteral("RX");
        case Kind:
            return QString::fromStdString(RecordKindText(record, packet));
        case Command: {
            const char* name = transfer != nullptr ? transfer->commandName : packet.commandName;
            return transfer == nullptr && !packet.hasHead ? QString()
                                                          : QString::fromLatin1(name != nullptr ? name : "?");
        }
        case Code:
            if (transfer == nullptr && !packet.hasHead) {
                return {};
            }
            // At least two hex digits, so command 5 shows as 0x05.
            return QStringLiteral("0x%1").arg(transfer != nullptr ? transfer->command : packet.command, 2, 16,
                                              QLatin1Char('0'));
        case Source:
            return packet.hasHead ? QString::number(packet.srcId) : QString();
        case Destination:
            return packet.hasHead ? QString::number(packet.dstId) : QString();
        case Length:
            if (transfer != nullptr) {
                return QString::number(transfer->movedBytes);
            }
            return packet.hasHead ? QString::number(packet.length) : QString();
        case Result:
            if (transfer != nullptr) {
                return QString::number(transfer->result);
            }
            return packet.hasResult ? QString::number(packet.result) : QString();
        case ResultText:
            if (transfer != nullptr) {
                return QString::fromStdString(transfer->resultText);
            }
            return packet.hasResult ? QString::fromStdString(packet.resultText) : QString();
        case Checksum:
            if (transfer != nullptr || packet.size < DATA_PACKET_OVERHEAD) {
                return {};
            }
            return packet.checksumOk ? QStringLiteral("ok") : QStringLiteral("bad");
        case Bytes:
            return QString::fromStdString(transfer != nullptr ? TransferFigures(*transfer) : packet.hex);
        default:
            return {};
    }
}

QVariant PacketLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Rows are numbered from the first packet since the log was cleared, dropped ones included.
    if (orientation == Qt::Vertical) {
        // After 250 dropped rows, for example, the first shown row is numbered 251.
        return QString::number(m_dropped + static_cast<uint64_t>(section) + 1);
    }
    return section >= 0 && section < kColumnCount ? tr(kHeaders[section]) : QVariant();
}

void PacketLogModel::RetranslateHeaders() {
    // The horizontal headers are read again and pass through tr() anew.
    headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}
