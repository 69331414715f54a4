/*
 * Builds the packet monitor window over a shared PacketLogModel, with a PacketFilter proxy between
 * the log and the QTableView. Every row index the view or its selection gives is a filter row, so
 * it is mapped back with mapToSource before Record is called on the log. The tool row's buttons
 * either drive the log (pause, clear) or read the rows the filter shows (copy, save). Copy and
 * Save first call CatchUp and then Flush, so records still queued in the log are included. Signals
 * from the filter keep the scroll position, detail pane and status line current, and Retranslate
 * sets every text and refits the result columns whenever the language changes.
 */
#include "app/monitor/PacketMonitorWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/files/FilePicker.h"
#include "app/monitor/PacketFilter.h"
#include "app/monitor/PacketLogModel.h"
#include "platform/MessageBox.h"
#include "protocol/CommandNames.h"
#include "protocol/ResultText.h"

namespace {

// Bytes per hex dump line; PacketHexDump also steps its offsets by this, so every line's offset is
// a multiple of 16.
constexpr int HEX_DUMP_WIDTH = 16;

// Adds a button to the row, which takes ownership of it, and returns it for the caller to connect;
// its text is set later by Retranslate.
QPushButton* AddButton(QHBoxLayout* row, const char* name) {
    auto* button = new QPushButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

// The widest texts of the result columns: every result code's number fits in 16 bits, and its text is the
// named one of its low byte or "Fail, error code=" with the whole code.
QStringList WidestResultTexts(int column) {
    // The number column needs only its widest value, and 0xFFFF gives the five digits that are the
    // most a 16-bit code can show.
    if (column == PacketLogModel::Result) {
        return {QString::number(0xFFFF)};
    }
    QStringList texts;
    // For each low byte, two codes are looked up: the byte alone and the byte under a high byte of
    // 0xFF. That gives 512 texts, and FitResultColumns keeps the widest of them.
    for (int low = 0; low <= 0xFF; ++low) {
        texts << QString::fromStdString(GetResultText(low))
              << QString::fromStdString(GetResultText(0xFF00 | low));
    }
    return texts;
}

}  // namespace

// Each line starts with the decimal offset of its first byte, right-aligned in five places,
// followed by each byte as a space and two upper-case hex digits. For example, 20 bytes give a
// line at offset 0 with 16 bytes and a line at offset 16 with 4. An empty vector gives an empty
// string.
QString PacketHexDump(const std::vector<uint8_t>& bytes) {
    QString dump;
    for (size_t line = 0; line < bytes.size(); line += HEX_DUMP_WIDTH) {
        dump += QStringLiteral("%1 ").arg(line, 5, 10, QLatin1Char(' '));
        for (size_t i = line; i < bytes.size() && i < line + HEX_DUMP_WIDTH; ++i) {
            dump += QStringLiteral(" %1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        }
        dump += QLatin1Char('\n');
    }
    return dump;
}

PacketMonitorWindow::PacketMonitorWindow(PacketLogModel& log, QWidget* parent) : QWidget(parent), m_log(log) {
    // A window of its own even with the main window as parent, which keeps it usable while that one runs.
    setWindowFlags(Qt::Window);
    setObjectName(QStringLiteral("packetMonitor"));
    resize(1000, 560);

    // The view sees only the filter's rows, never the log's directly.
    m_filter = new PacketFilter(log, this);
    m_view = new QTableView;
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setWordWrap(false);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Rows of one height, fixed: a long log lays out without measuring each row.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font's height plus four pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_detail = new QPlainTextEdit;
    m_detail->setReadOnly(true);
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_status = new QLabel;

    // When space is shared out, the table gets three parts of the height for every one part the
    // detail pane gets.
    auto* split = new QSplitter(Qt::Vertical);
    split->addWidget(m_view);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeToolRow());
    layout->addWidget(split, 1);
    layout->addWidget(m_status);

    // New rows keep the end of the list in sight while it is there.
    connect(m_filter, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        // This is read before the rows arrive, because afterwards the maximum has grown and the
        // bar would no longer read as at the end. A list too short to scroll has value and maximum
        // both zero, so it counts as at the end.
        const QScrollBar* bar = m_view->verticalScrollBar();
        m_followEnd = bar->value() >= bar->maximum();
    });
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_followEnd) {
            m_view->scrollToBottom();
        }
        UpdateStatus();
    });
    // Removed rows change only the counts in the status line.
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, [this] { UpdateStatus(); });
    // A reset replaces every row, so the detail pane is rebuilt from whatever is current now
    // (emptied when nothing is), and the counts are redone.
    connect(m_filter, &QAbstractItemModel::modelReset, this, [this] {
        ShowSelected();
        UpdateStatus();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowSelected(); });
    // The lambda captures this, which is why the destructor removes the listener again.
    m_log.SetWaitingListener([this] { UpdateStatus(); });
    // Run once here to give every button, label and word entry its first text and to size the
    // result columns.
    Retranslate();
}

PacketMonitorWindow::~PacketMonitorWindow() {
    // The window holds the log only by reference, so the listener that calls back into this window
    // must go before the window does.
    m_log.SetWaitingListener(nullptr);
}

QWidget* PacketMonitorWindow::MakeToolRow() {
    auto* tools = new QWidget;
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    // m_leaveOut is created further down but before any click can happen, so the capture button's
    // lambda finds it set when it reads it.
    m_pause = AddButton(row, "pauseButton");
    m_pause->setCheckable(true);
    connect(m_pause, &QPushButton::clicked, this, [this] { OnPause(); });
    m_clear = AddButton(row, "clearButton");
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    m_copy = AddButton(row, "copyButton");
    connect(m_copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    m_saveText = AddButton(row, "saveTextButton");
    connect(m_saveText, &QPushButton::clicked, this, [this] { OnSave(PacketLogFormat::Text); });
    m_saveCsv = AddButton(row, "saveCsvButton");
    connect(m_saveCsv, &QPushButton::clicked, this, [this] { OnSave(PacketLogFormat::Csv); });
    m_saveCapture = AddButton(row, "saveCaptureButton");
    connect(m_saveCapture, &QPushButton::clicked, this, [this] {
        // The box is read when the button is clicked, so its state at that moment picks the format
        // of that save.
        OnSave(m_leaveOut->isChecked() ? PacketLogFormat::PcapngPrivate : PacketLogFormat::Pcapng);
    });
    m_leaveOut = new QCheckBox;
    m_leaveOut->setObjectName(QStringLiteral("leaveOutCheck"));
    row->addWidget(m_leaveOut);
    row->addStretch(1);
    m_command = new QComboBox;
    m_command->setObjectName(QStringLiteral("commandFilter"));
    m_direction = new QComboBox;
    m_direction->setObjectName(QStringLiteral("directionFilter"));
    FillFilterLists();
    m_commandLabel = new QLabel;
    m_directionLabel = new QLabel;
    row->addWidget(m_commandLabel);
    row->addWidget(m_command);
    row->addWidget(m_directionLabel);
    row->addWidget(m_direction);
    // Connected only after FillFilterLists has filled the lists, so adding the entries does not
    // run ApplyFilter.
    connect(m_command, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    connect(m_direction, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    return tools;
}

void PacketMonitorWindow::FillFilterLists() {
    // The entries that are words take their texts from Retranslate.
    m_command->addItem(QString(), PacketFilter::kAnyCommand);
    // Every code that names a command of either edition.
    for (int code = 0; code <= 0xFF; ++code) {
        // Codes without a name are skipped. Each entry shows the name with the code as two hex
        // digits, as in "name (0x01)", and carries the code as its data for ApplyFilter.
        if (const char* name = CommandName(static_cast<uint16_t>(code))) {
            m_command->addItem(
                QStringLiteral("%1 (0x%2)").arg(QString::fromLatin1(name)).arg(code, 2, 16, QLatin1Char('0')),
                code);
        }
    }
    // The order fixes indices 0, 1 and 2, which Retranslate uses to set these texts. The data is
    // the Direction value that ApplyFilter casts back.
    m_direction->addItem(QString(), static_cast<int>(PacketFilter::Direction::Both));
    m_direction->addItem(QString(), static_cast<int>(PacketFilter::Direction::Sent));
    m_direction->addItem(QString(), static_cast<int>(PacketFilter::Direction::Received));
}

void PacketMonitorWindow::Retranslate() {
    setWindowTitle(tr("Packet Monitor"));
    // The text follows the log's state, so a language change while paused still reads Resume.
    m_pause->setText(m_log.IsPaused() ? tr("Resume") : tr("Pause"));
    m_clear->setText(tr("Clear"));
    m_copy->setText(tr("Copy"));
    m_saveText->setText(tr("Save as Text…"));
    m_saveCsv->setText(tr("Save as CSV…"));
    m_saveCapture->setText(tr("Save as pcapng…"));
    m_leaveOut->setText(tr("Leave out templates and images"));
    m_leaveOut->setToolTip(
        tr("A capture holds templates and finger images; ticked, their bytes are saved as "
           "zeros."));
    m_commandLabel->setText(tr("Command:"));
    m_directionLabel->setText(tr("Direction:"));
    // Only the word entries are set, by index; the command entries keep the names from
    // FillFilterLists.
    m_command->setItemText(0, tr("All commands"));
    m_direction->setItemText(0, tr("Both directions"));
    m_direction->setItemText(1, tr("Sent (TX)"));
    m_direction->setItemText(2, tr("Received (RX)"));
    // The headers come before FitResultColumns, because it starts from the header's size hint,
    // which depends on the header text.
    m_log.RetranslateHeaders();
    FitResultColumns();
    ShowSelected();
    UpdateStatus();
}

void PacketMonitorWindow::changeEvent(QEvent* event) {
    // Every text is redone on a language change, and the base class still receives the event.
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QWidget::changeEvent(event);
}

int PacketMonitorWindow::CellWidthFor(const QString& text) const {
    // The size the view's item delegate asks for a cell of this text, as the style lays it out, and the
    // grid line the cell gives up.
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    // Only what changes the measured size is filled in: the view's state through initFrom, its
    // font and metrics, the alignment, the elide mode, and the display feature so that the text is
    // counted.
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = m_view->textElideMode();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    const QSize cell = m_view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_view);
    return cell.width() + (m_view->showGrid() ? 1 : 0);
}

void PacketMonitorWindow::FitResultColumns() {
    for (const int column :
         {static_cast<int>(PacketLogModel::Result), static_cast<int>(PacketLogModel::ResultText)}) {
        // Starting from the header's hint keeps the heading whole. If the hint is 60 and the
        // widest text measures 180, the column is set to 180.
        int width = m_view->horizontalHeader()->sectionSizeHint(column);
        for (const QString& text : WidestResultTexts(column)) {
            width = std::max(width, CellWidthFor(text));
        }
        m_view->setColumnWidth(column, width);
    }
}

void PacketMonitorWindow::ApplyFilter() {
    // The command data is a command code or kAnyCommand. The direction data is cast back to the
    // Direction it was stored as.
    m_filter->SetCommand(m_command->currentData().toInt());
    m_filter->SetDirection(static_cast<PacketFilter::Direction>(m_direction->currentData().toInt()));
    UpdateStatus();
}

std::vector<const PacketRecord*> PacketMonitorWindow::ShownRecords() const {
    std::vector<const PacketRecord*> records;
    records.reserve(static_cast<size_t>(m_filter->rowCount()));
    // Filter rows are walked in order and each is mapped to its log row, so records come out in
    // the log's order with hidden rows left out.
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        records.push_back(&m_log.Record(m_filter->mapToSource(m_filter->index(row, 0)).row()));
    }
    return records;
}

std::vector<const PacketRecord*> PacketMonitorWindow::SelectedRecords() const {
    // selectedRows gives no set order, so the rows are sorted by filter row before mapping, which
    // puts the copy in table order.
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<const PacketRecord*> records;
    for (const QModelIndex& index : rows) {
        records.push_back(&m_log.Record(m_filter->mapToSource(index).row()));
    }
    return records;
}

QString PacketMonitorWindow::DetailText() const {
    return m_detail->toPlainText();
}

QString PacketMonitorWindow::StatusText() const {
    return m_status->text();
}

void PacketMonitorWindow::ShowSelected() {
    // The current index is used rather than the selection, so with several rows selected the pane
    // shows the one made current last.
    const QModelIndex current = m_view->selectionModel()->currentIndex();
    if (!current.isValid()) {
        m_detail->clear();
        return;
    }
    const PacketRecord& record = m_log.Record(m_filter->mapToSource(current).row());
    QString text = QString::fromStdString(PacketRecordLine(record)) + QStringLiteral("\n\n");
    // A transfer's summary stands in for the dump. A repeats row is not a transfer and has no
    // bytes, so it shows "0 bytes:" with no dump lines.
    if (record.IsTransfer()) {
        text += tr("One row for the whole transfer: %1")
                    .arg(QString::fromStdString(TransferFigures(*record.transfer)));
    } else {
        text += tr("%1 bytes:").arg(record.bytes.size()) + QLatin1Char('\n') + PacketHexDump(record.bytes);
    }
    m_detail->setPlainText(text);
}

void PacketMonitorWindow::UpdateStatus() {
    // For example, "40 of 120 rows shown, 5 oldest dropped; paused, 3 waiting". The total counts
    // table rows only, not waiting ones, and the last two parts appear only when they apply.
    QString text = tr("%1 of %2 rows shown").arg(m_filter->rowCount()).arg(m_log.rowCount());
    if (m_log.DroppedRows() > 0) {
        text += tr(", %1 oldest dropped").arg(m_log.DroppedRows());
    }
    if (m_log.IsPaused()) {
        text += tr("; paused, %1 waiting").arg(m_log.WaitingRows());
    }
    m_status->setText(text);
}

void PacketMonitorWindow::OnPause() {
    // The toggle is taken from the log's state, not the button's, and the button is then set from
    // the log, so the button ends matching the log.
    m_log.SetPaused(!m_log.IsPaused());
    m_pause->setChecked(m_log.IsPaused());
    m_pause->setText(m_log.IsPaused() ? tr("Resume") : tr("Pause"));
    UpdateStatus();
}

void PacketMonitorWindow::OnClear() {
    m_log.Clear();
}

void PacketMonitorWindow::OnCopy() {
    // CatchUp comes before Flush, so what the link has just passed is queued first and then moved
    // into the table; while paused, Flush moves nothing.
    m_log.CatchUp();
    m_log.Flush();
    std::vector<const PacketRecord*> records = SelectedRecords();
    // With no selection, every row the filter shows is copied, one PacketRecordLine per record,
    // each ending in a newline.
    if (records.empty()) {
        records = ShownRecords();
    }
    QString text;
    for (const PacketRecord* record : records) {
        text += QString::fromStdString(PacketRecordLine(*record)) + QLatin1Char('\n');
    }
    QGuiApplication::clipboard()->setText(text);
}

FilePickRequest PacketMonitorWindow::SaveRequest(PacketLogFormat format) {
    FilePickRequest request;
    request.kind = FilePickRequest::Save;
    switch (format) {
        case PacketLogFormat::Text:
            request.title = tr("Save Packet Log as Text");
            request.filter = tr("Text files (*.txt *.log);;All files (*)");
            request.defaultSuffix = QStringLiteral("txt");
            break;
        case PacketLogFormat::Csv:
            request.title = tr("Save Packet Log as CSV");
            request.filter = tr("CSV files (*.csv);;All files (*)");
            request.defaultSuffix = QStringLiteral("csv");
            break;
        // The two capture formats share the suffix but differ in title and filter text, so the
        // dialog says whether templates and finger images are inside.
        case PacketLogFormat::Pcapng:
            request.title = tr("Save Capture (it holds templates and finger images)");
            request.filter = tr("pcapng captures, with templates and finger images (*.pcapng)");
            request.defaultSuffix = QStringLiteral("pcapng");
            break;
        case PacketLogFormat::PcapngPrivate:
            request.title = tr("Save Capture without Templates and Finger Images");
            request.filter = tr("pcapng captures, templates and finger images left out (*.pcapng)");
            request.defaultSuffix = QStringLiteral("pcapng");
            break;
    }
    return request;
}

bool PacketMonitorWindow::OnSave(PacketLogFormat format) {
    const std::optional<QString> path = PickFile(this, SaveRequest(format));
    // A cancelled dialog gives no path, and then nothing is caught up, flushed or written.
    if (!path) {
        return false;
    }
    // Rows that are still on their way belong to what is saved, unless the list was paused.
    m_log.CatchUp();
    m_log.Flush();
    const std::vector<const PacketRecord*> records = ShownRecords();
    // SavePacketLog pulls records through the callback, and next moves past each one returned.
    // With three records, the fourth call returns nullptr, which ends the file.
    size_t next = 0;
    const bool saved = SavePacketLog(
        path->toLocal8Bit().constData(), format,
        [&]() -> const PacketRecord* { return next < records.size() ? records[next++] : nullptr; },
        m_log.Links());
    // On failure the last saved path stays as it was.
    if (!saved) {
        ShowMessageBox(tr("Cannot save the packet log to %1.").arg(*path).toStdString(), "",
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    // Set only after a successful write; LastSavedPath reads it.
    m_lastSaved = *path;
    return true;
}
