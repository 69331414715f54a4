#pragma once

class QAction;
class QMenuBar;

// The main window's menus. File holds the database commands and Exit; View the packet monitor; Help the
// About box.
struct MainMenu {
    QAction* backUpDatabase = nullptr;
    QAction* restoreDatabase = nullptr;
    QAction* compareWithBackup = nullptr;
    QAction* exit = nullptr;
    QAction* packetMonitor = nullptr;
    QAction* about = nullptr;
};

MainMenu BuildMainMenu(QMenuBar* bar);

// The database commands follow the command buttons: usable while connected and no workflow runs. Exit,
// the packet monitor and About always are.
void EnableMenuCommands(const MainMenu& menu, bool bEnable);
