/*
 * Builds the main window's File, View and Help menus on a given menu bar and keeps every menu and
 * action pointer in a MainMenu that the caller holds. Actions are created with empty texts, and
 * RetranslateMainMenu fills them in, again on each language change. The three database actions
 * start disabled until EnableMenuCommands switches them together with the command buttons.
 */
#include "app/dialog/MenuBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

MainMenu BuildMainMenu(QMenuBar* bar) {
    MainMenu menu;
    menu.file = bar->addMenu(QString());
    menu.file->setObjectName(QStringLiteral("menuFile"));
    menu.backUpDatabase = menu.file->addAction(QString());
    menu.restoreDatabase = menu.file->addAction(QString());
    menu.compareWithBackup = menu.file->addAction(QString());
    menu.file->addSeparator();
    menu.exit = menu.file->addAction(QString());
    menu.view = bar->addMenu(QString());
    menu.view->setObjectName(QStringLiteral("menuView"));
    menu.packetMonitor = menu.view->addAction(QString());
    menu.productionStation = menu.view->addAction(QString());
    menu.help = bar->addMenu(QString());
    menu.help->setObjectName(QStringLiteral("menuHelp"));
    menu.about = menu.help->addAction(QString());
    // Texts are set only after every menu and action exists, because RetranslateMainMenu
    // dereferences each pointer without a null check.
    RetranslateMainMenu(menu);
    // The database commands start off, like the command buttons of a window that is not yet
    // connected.
    EnableMenuCommands(menu, false);
    return menu;
}

void RetranslateMainMenu(const MainMenu& menu) {
    menu.file->setTitle(QCoreApplication::translate("MainMenu", "File"));
    menu.backUpDatabase->setText(QCoreApplication::translate("MainMenu", "Back Up Database…"));
    menu.restoreDatabase->setText(QCoreApplication::translate("MainMenu", "Restore Database…"));
    menu.compareWithBackup->setText(QCoreApplication::translate("MainMenu", "Compare with Backup…"));
    menu.exit->setText(QCoreApplication::translate("MainMenu", "Exit"));
    menu.view->setTitle(QCoreApplication::translate("MainMenu", "View"));
    menu.packetMonitor->setText(QCoreApplication::translate("MainMenu", "Packet Monitor"));
    menu.productionStation->setText(QCoreApplication::translate("MainMenu", "Production Station…"));
    menu.help->setTitle(QCoreApplication::translate("MainMenu", "Help"));
    menu.about->setText(QCoreApplication::translate("MainMenu", "About"));
}

void EnableMenuCommands(const MainMenu& menu, bool bEnable) {
    for (QAction* action : {menu.backUpDatabase, menu.restoreDatabase, menu.compareWithBackup}) {
        // A MainMenu that was never built has null pointers, and those pass through untouched.
        if (action != nullptr) {
            action->setEnabled(bEnable);
        }
    }
}
