#pragma once
#include <QCoreApplication>
#include <QString>
#include <QWidget>

#include "app/files/FilePicker.h"
#include "app/monitor/PacketLogFile.h"

class PacketFilter;
class PacketLogModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The packet monitor: a window of its own that lists the packet log live, filtered by command and
// direction, with the whole packet of the selected row below the list. Pause, Clear, Copy and the two
// saves act on it from its tool row.
class PacketMonitorWindow : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(PacketMonitorWindow)

public:
    explicit PacketMonitorWindow(PacketLogModel& log, QWidget* parent = nullptr);
    ~PacketMonitorWindow() override;
    PacketMonitorWindow(const PacketMonitorWindow&) = delete;
    PacketMonitorWindow& operator=(const PacketMonitorWindow&) = delete;

    PacketFilter& Filter() { return *m_filter; }
    QTableView* View() const { return m_view; }
    // The rows shown, oldest first; the selected ones for Copy.
    std::vector<const PacketRecord*> ShownRecords() const;
    std::vector<const PacketRecord*> SelectedRecords() const;
    // The selected row in full: its line and every byte, offset by offset.
    QString DetailText() const;
    QString StatusText() const;
    // Where the log was saved last; empty before the first save.
    const QString& LastSavedPath() const { return m_lastSaved; }

    void OnPause();
    void OnClear();
    // Puts the selected rows on the clipboard as text lines; all shown rows when none is selected.
    void OnCopy();
    // Asks for a file and saves the rows shown; false when cancelled or the file could not be written. A
    // pcapng capture holds the packet rows (transfers and folded repeats have no bytes to hold), and says
    // in its dialog that it holds templates and finger images unless they are left out.
    bool OnSave(PacketLogFormat format);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* MakeToolRow();
    void FillFilterLists();
    // The texts of the language in effect, and the widths of the columns that depend on them.
    void Retranslate();
    // The result columns as wide as the longest of their texts, header included, so that none is cut.
    void FitResultColumns();
    FilePickRequest SaveRequest(PacketLogFormat format);
    // The column width that shows a text of the table whole in one of its cells.
    int CellWidthFor(const QString& text) const;
    void ApplyFilter();
    void ShowSelected();
    void UpdateStatus();

    PacketLogModel& m_log;
    PacketFilter* m_filter = nullptr;
    QTableView* m_view = nullptr;
    QPlainTextEdit* m_detail = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_saveText = nullptr;
    QPushButton* m_saveCsv = nullptr;
    QPushButton* m_saveCapture = nullptr;
    QCheckBox* m_leaveOut = nullptr;  // the capture without templates and images
    QLabel* m_commandLabel = nullptr;
    QLabel* m_directionLabel = nullptr;
    QComboBox* m_command = nullptr;
    QComboBox* m_direction = nullptr;
    QString m_lastSaved;
    bool m_followEnd = true;
};

// The whole packet as a hex dump: 16 bytes a line, each line led by its offset.
QString PacketHexDump(const std::vector<uint8_t>& bytes);
