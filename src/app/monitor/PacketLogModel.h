#pragma once
#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QTimer>
#include <deque>
#include <functional>

#include "app/monitor/PacketLogFile.h"
#include "app/monitor/PacketRecord.h"

// The packet log as a table: one row per record, oldest first. It keeps a bounded number of rows and of
// packet bytes, dropping the oldest beyond them (once full, a hundredth of the rows at a time) and counting
// what it dropped, so that a loop left running overnight cannot exhaust memory. Records arrive in the middle
// of exchanges; they wait in a queue and join the table once the event loop turns, many at a time, so that
// adding rows costs the exchange no more than a copy of the packet.
class PacketLogModel : public QAbstractTableModel {
    Q_DECLARE_TR_FUNCTIONS(PacketLogModel)

public:
    enum Column {
        Time,
        Direction,
        Kind,
        Command,
        Code,
        Source,
        Destination,
        Length,
        Result,
        ResultText,
        Checksum,
        Bytes
    };
    static constexpr int kColumnCount = Bytes + 1;

    static constexpr size_t kDefaultMaxRows = 100000;
    static constexpr size_t kDefaultMaxBytes = size_t{32} << 20;

    explicit PacketLogModel(QObject* parent = nullptr);

    // Limits for the rows and for the packet bytes they hold together; the defaults unless a test sets
    // smaller ones.
    void SetLimits(size_t maxRows, size_t maxBytes);

    void Add(PacketRecord&& record);
    // Moves the waiting records into the table now, unless paused.
    void Flush();

    // While paused the table stands still; records go on arriving and appear on resume (within the limits).
    // The listener hears, now and then, that records are waiting.
    void SetPaused(bool bPaused);
    void SetWaitingListener(std::function<void()> listener) { m_waitingListener = std::move(listener); }
    bool IsPaused() const { return m_paused; }
    // While a bulk transfer runs the table waits too, so that it takes no time from the transfer; records
    // join it once the hold ends.
    void Hold(bool bHold);
    // Forgets every row, waiting or shown, and the count of dropped ones; what the link has passed so far
    // is taken in first, so that nothing sent before the Clear turns up after it.
    void Clear();
    // Takes in every record of what the link has passed so far; set by the log's owner, which knows the
    // link.
    void SetCatchUp(std::function<void()> catchUp) { m_catchUp = std::move(catchUp); }
    void CatchUp() {
        if (m_catchUp) {
            m_catchUp();
        }
    }

    // The connections the records passed on, in the order they were made; a record's link is its number
    // here. They outlive a Clear, for the records still to come.
    uint32_t AddLink(const PacketLogLink& link) {
        m_links.push_back(link);
        return static_cast<uint32_t>(m_links.size() - 1);
    }
    const std::vector<PacketLogLink>& Links() const { return m_links; }

    // Rows dropped to stay within the limits since the last Clear.
    uint64_t DroppedRows() const { return m_dropped; }
    // Records waiting to join the table.
    size_t WaitingRows() const { return m_waiting.size(); }
    const PacketRecord& Record(int row) const { return m_rows[static_cast<size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The column headers are in the program's language; the cells hold the packets' data as the saved logs
    // do.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Tells the views that the column headers changed with the language.
    void RetranslateHeaders();

private:
    // Drops the oldest waiting records beyond the limits; rows shown go first.
    void DropOldest();
    static QString CellText(const PacketRecord& record, const PacketFields& packet, int column);

    std::deque<PacketRecord> m_rows;
    std::deque<PacketRecord> m_waiting;
    size_t m_rowBytes = 0;
    size_t m_waitingBytes = 0;
    size_t m_maxRows = kDefaultMaxRows;
    size_t m_maxBytes = kDefaultMaxBytes;
    uint64_t m_dropped = 0;
    bool m_paused = false;
    bool m_held = false;
    QTimer m_flush;
    std::function<void()> m_catchUp;
    std::function<void()> m_waitingListener;
    std::vector<PacketLogLink> m_links;
};
