#pragma once
#include <QSortFilterProxyModel>

class PacketLogModel;

// The rows of the packet log that match a command and a direction; either may be left open.
class PacketFilter : public QSortFilterProxyModel {
public:
    enum class Direction { Both, Sent, Received };
    static constexpr int kAnyCommand = -1;

    explicit PacketFilter(PacketLogModel& log, QObject* parent = nullptr);

    void SetCommand(int nCommand);
    void SetDirection(Direction direction);
    int CommandShown() const { return m_command; }
    Direction DirectionShown() const { return m_direction; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    PacketLogModel& m_log;
    int m_command = kAnyCommand;
    Direction m_direction = Direction::Both;
};
