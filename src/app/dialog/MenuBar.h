#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The main window's menus. File holds the database commands and Exit; View the packet monitor and the
// production station; Help the About box.
struct MainMenu {
    QMenu* file = nullptr;
    QMenu* view = nullptr;
    QMenu* help = nullptr;
    QAction* backUpDatabase = nullptr;
    QAction* restoreDatabase = nullptr;
    QAction* compareWithBackup = nullptr;
    QAction* exit = nullptr;
    QAction* packetMonitor = nullptr;
    QAction* productionStation = nullptr;
    QAction* about = nullptr;
};

// The menus in the program's language.
MainMenu BuildMainMenu(QMenuBar* bar);
// Gives the menus and their commands the texts of the language now in effect.
void RetranslateMainMenu(const MainMenu& menu);

// The database commands follow the command buttons: usable while connected and no workflow runs. Exit,
// the packet monitor, the production station and About always are.
void EnableMenuCommands(const MainMenu& menu, bool bEnable);
