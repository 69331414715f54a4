#include "app/dialog/PortList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QStyle>

namespace {

// The rows the drop-down opens to before it scrolls: the sixteen COM ports, the simulator and a dozen
// devices.
constexpr int kVisibleRows = 30;

// The drop-down is at least as wide as its widest entry, with its frame and, when it has to scroll, the
// scroll bar; otherwise it takes the width of the list and cuts the long device paths short.
void WidenDropDownToEntries(QComboBox* list) {
    QAbstractItemView* view = list->view();
    int width = view->sizeHintForColumn(0) + 2 * view->frameWidth();
    if (list->count() > list->maxVisibleItems()) {
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    }
    view->setMinimumWidth(width);
}

}  // namespace

QStringList PresentSerialDevices() {
    QStringList devices;
    const QDir dev(QStringLiteral("/dev"));
    for (const QString& name : dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                                             QDir::System | QDir::Files, QDir::Name)) {
        devices << dev.filePath(name);
    }
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QString& name :
         byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        devices << byId.filePath(name);
    }
    return devices;
}

void FillPortList(QComboBox* list, const QStringList& devices) {
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    for (int port = 1; port <= 16; ++port) {
        list->addItem(QStringLiteral("COM%1").arg(port));
    }
    list->addItems(devices);
    list->addItem(kSimulatorPort);
    list->setMaxVisibleItems(kVisibleRows);
    WidenDropDownToEntries(list);
}
