/*
 * Gathers the running program's name, version, edition, Qt version, a note on the packet log and
 * the lock-file path into AboutFacts, turns them into six lines of text, and shows them in an
 * information box with an OK button. ShowAboutBox builds the facts once and takes both the box's
 * title and its first line from the same name, so the two cannot differ.
 */
#include "app/dialog/AboutBox.h"

#include <QCoreApplication>

#include "app/Ridgeon.h"
#include "app/monitor/PacketLogModel.h"
#include "platform/Edition.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"

AboutFacts CurrentAboutFacts(const QString& lastSavedLog) {
    AboutFacts facts;
    // The names the program started with: the same that --version prints.
    facts.name = QCoreApplication::applicationName();
    // The name is empty when the application never set one; the fallback is picked by edition so
    // that the title and the first line still name the program.
    if (facts.name.isEmpty()) {
        facts.name = IsLegacyEdition() ? QStringLiteral("Loopwell") : QStringLiteral("Whorlix");
    }
    facts.version = QCoreApplication::applicationVersion();
    // An unset version shows as "unknown" rather than as a blank before the edition in
    // parentheses.
    if (facts.version.isEmpty()) {
        facts.version = QStringLiteral("unknown");
    }
    facts.edition = IsLegacyEdition() ? QCoreApplication::translate("AboutBox", "earlier edition")
                                      : QCoreApplication::translate("AboutBox", "current edition");
    facts.qtVersion = QString::fromLatin1(qVersion());
    // Both texts put the packet-log row limit in %1; only the second names the last saved file in
    // %2.
    facts.packetLog = lastSavedLog.isEmpty()
                          ? QCoreApplication::translate(
                                "AboutBox",
                                "kept in memory, the last %1 rows (View › Packet Monitor); Save as Text "
                                "or Save as CSV writes it to a file of your choice, not saved yet")
                                .arg(PacketLogModel::kDefaultMaxRows)
                          : QCoreApplication::translate(
                                "AboutBox",
                                "kept in memory, the last %1 rows (View › Packet Monitor); Save as Text "
                                "or Save as CSV writes it to a file of your choice, last saved to %2")
                                .arg(PacketLogModel::kDefaultMaxRows)
                                .arg(lastSavedLog);
    facts.lockFile = QString::fromStdString(InstanceLock::LockPath(kInstanceLockName));
    return facts;
}

QString AboutText(const AboutFacts& facts) {
    // All six facts fill %1 to %6 in one multi-argument call, so a "%" inside a saved log path or
    // a name is not taken as a further placeholder.
    return QCoreApplication::translate("AboutBox", "%1 %2 (%3)\nQt %4\nPacket log: %5.\nLock file: %6")
        .arg(facts.name, facts.version, facts.edition, facts.qtVersion, facts.packetLog, facts.lockFile);
}

void ShowAboutBox(const QString& lastSavedLog) {
    const AboutFacts facts = CurrentAboutFacts(lastSavedLog);
    // The message box takes std::string, so the body and the title are both converted from QString
    // here.
    ShowMessageBox(AboutText(facts).toStdString(),
                   QCoreApplication::translate("AboutBox", "About %1").arg(facts.name).toStdString(),
                   MB_OK | MB_ICONINFORMATION);
}
