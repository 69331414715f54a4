#include "app/dialog/MenuBar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

MainMenu BuildMainMenu(QMenuBar* bar) {
    MainMenu menu;
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("menuFile"));
    menu.backUpDatabase = file->addAction(QStringLiteral("Back Up Database…"));
    menu.restoreDatabase = file->addAction(QStringLiteral("Restore Database…"));
    menu.compareWithBackup = file->addAction(QStringLiteral("Compare with Backup…"));
    file->addSeparator();
    menu.exit = file->addAction(QStringLiteral("Exit"));
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("menuView"));
    menu.packetMonitor = view->addAction(QStringLiteral("Packet Monitor"));
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    menu.about = help->addAction(QStringLiteral("About"));
    EnableMenuCommands(menu, false);
    return menu;
}

void EnableMenuCommands(const MainMenu& menu, bool bEnable) {
    for (QAction* action : {menu.backUpDatabase, menu.restoreDatabase, menu.compareWithBackup}) {
        if (action != nullptr) {
            action->setEnabled(bEnable);
        }
    }
}
