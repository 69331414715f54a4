#pragma once

class QAction;
class QMenuBar;

// The main window's menus. File holds the database commands and Exit; View and Help are there for the
// commands that will fill them.
struct MainMenu {
    QAction* backUpDatabase = nullptr;
    QAction* restoreDatabase = nullptr;
    QAction* compareWithBackup = nullptr;
    QAction* exit = nullptr;
};

MainMenu BuildMainMenu(QMenuBar* bar);

// The database commands follow the command buttons: usable while connected and no workflow runs. Exit
// always is.
void EnableMenuCommands(const MainMenu& menu, bool bEnable);
