#pragma once
#include <QString>

// Help › About: which program this is and where it keeps its files.
struct AboutFacts {
    QString name;       // "Whorlix"
    QString version;    // "2.9", as --version prints it
    QString edition;    // "current edition"
    QString qtVersion;  // the Qt the program runs with
    QString packetLog;  // where the packet log is kept and saved
    QString lockFile;   // the single-instance lock file
};

// The facts of the running program. lastSavedLog: where the packet log was last saved, or empty.
AboutFacts CurrentAboutFacts(const QString& lastSavedLog);

QString AboutText(const AboutFacts& facts);

// Shows the About box.
void ShowAboutBox(const QString& lastSavedLog);
