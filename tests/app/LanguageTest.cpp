// The language switch and what the programs add to the base window: menus, About box, packet monitor,
// restore dialog and the reasons of failed opens follow it through Qt's translation system; the
// translation files are complete and compiled into the program.
#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QXmlStreamReader>
#include <functional>
#include <set>

#include "app/Language.h"
#include "app/dialog/RestoreChoiceDialog.h"
#include "app/monitor/PacketMonitor.h"
#include "app/monitor/PacketMonitorWindow.h"
#include "sim/SimDriveSource.h"
#include "tests/app/DialogFixture.h"

namespace {

// One text of what the program adds, as the window shows it, in English and in Chinese.
struct AddedText {
    // Names the entry in failure messages.
    const char* what;
    // Reads the text from the window each time it is called, so after each switch it returns what
    // is shown at that moment.
    std::function<QString(CRidgeonDlg&)> shown;
    const char* english;
    const char* chinese;
};

// The menu bar's actions are taken in order; the table uses 0, 1 and 2 for File, View and Help.
QString MenuTitle(CRidgeonDlg& dlg, int menu) {
    return dlg.MenuBar()->actions()[menu]->text();
}

QString MonitorHeader(CRidgeonDlg& dlg, int column) {
    // Reads the horizontal header of the monitor's table model; the monitor window must already be
    // open, which the test makes sure of by triggering its menu item first.
    return dlg.m_pPacketMonitor->Window()->View()->model()->headerData(column, Qt::Horizontal).toString();
}

QString MonitorButton(CRidgeonDlg& dlg, const char* name) {
    // Finds the monitor's push button by its object name.
    return dlg.m_pPacketMonitor->Window()->findChild<QPushButton*>(QString::fromLatin1(name))->text();
}

// The restore dialog as it opens now: its title, question, choices and buttons, one line each.
QString RestoreDialogTexts(CRidgeonDlg& dlg) {
    // A new dialog is built at each call, so its texts come from the language current at that
    // moment; it is only read and never shown.
    RestoreChoiceDialog dialog(&dlg);
    // The first label found is the question; the buttons follow in the order findChildren returns
    // them. The expected text lists them as three choices, the clean-restore option, OK and
    // Cancel.
    QStringList texts = {dialog.windowTitle(), dialog.findChild<QLabel*>()->text()};
    for (const QAbstractButton* choice : dialog.findChildren<QAbstractButton*>()) {
        texts << choice->text();
    }
    // Joining with line breaks lets one table entry compare the whole dialog at once.
    return texts.join(QLatin1Char('\n'));
}

const AddedText kAddedTexts[] = {
    {"File menu", [](CRidgeonDlg& dlg) { return MenuTitle(dlg, 0); }, "File", "文件"},
    {"View menu", [](CRidgeonDlg& dlg) { return MenuTitle(dlg, 1); }, "View", "查看"},
    {"Help menu", [](CRidgeonDlg& dlg) { return MenuTitle(dlg, 2); }, "Help", "帮助"},
    {"Back Up Database", [](CRidgeonDlg& dlg) { return dlg.m_menu.backUpDatabase->text(); },
     "Back Up Database…", "备份数据库…"},
    {"Restore Database", [](CRidgeonDlg& dlg) { return dlg.m_menu.restoreDatabase->text(); },
     "Restore Database…", "恢复数据库…"},
    {"Compare with Backup", [](CRidgeonDlg& dlg) { return dlg.m_menu.compareWithBackup->text(); },
     "Compare with Backup…", "与备份比较…"},
    {"Exit", [](CRidgeonDlg& dlg) { return dlg.m_menu.exit->text(); }, "Exit", "退出"},
    {"Packet Monitor item", [](CRidgeonDlg& dlg) { return dlg.m_menu.packetMonitor->text(); },
     "Packet Monitor", "数据包监视器"},
    {"Production Station item", [](CRidgeonDlg& dlg) { return dlg.m_menu.productionStation->text(); },
     "Production Station…", "生产工位…"},
    {"About item", [](CRidgeonDlg& dlg) { return dlg.m_menu.about->text(); }, "About", "关于"},
    {"monitor title", [](CRidgeonDlg& dlg) { return dlg.m_pPacketMonitor->Window()->windowTitle(); },
     "Packet Monitor", "数据包监视器"},
    {"Time column", [](CRidgeonDlg& dlg) { return MonitorHeader(dlg, PacketLogModel::Time); }, "Time (ms)",
     "时间 (ms)"},
    {"Command column", [](CRidgeonDlg& dlg) { return MonitorHeader(dlg, PacketLogModel::Command); },
     "Command", "命令"},
    {"Result column", [](CRidgeonDlg& dlg) { return MonitorHeader(dlg, PacketLogModel::Result); }, "Result",
     "结果"},
    {"Result text column", [](CRidgeonDlg& dlg) { return MonitorHeader(dlg, PacketLogModel::ResultText); },
     "Result text", "结果说明"},
    {"Bytes column", [](CRidgeonDlg& dlg) { return MonitorHeader(dlg, PacketLogModel::Bytes); }, "Bytes",
     "字节"},
    {"Pause button", [](CRidgeonDlg& dlg) { return MonitorButton(dlg, "pauseButton"); }, "Pause", "暂停"},
    {"Save as CSV button", [](CRidgeonDlg& dlg) { return MonitorButton(dlg, "saveCsvButton"); },
     "Save as CSV…", "另存为 CSV…"},
    {"direction filter",
     [](CRidgeonDlg& dlg) {
         // Only the second entry of the direction filter is checked.
         return dlg.m_pPacketMonitor->Window()
             ->findChild<QComboBox*>(QStringLiteral("directionFilter"))
             ->itemText(1);
     },
     "Sent (TX)", "发送 (TX)"},
    {"monitor status", [](CRidgeonDlg& dlg) { return dlg.m_pPacketMonitor->Window()->StatusText(); },
     "0 of 0 rows shown", "显示 0 / 0 行"},
    {"restore dialog", RestoreDialogTexts,
     "Restore Database\nWhen an ID of the backup is already enrolled on the module:\n"
     "Refuse: write nothing and list those IDs\nSkip: keep the module's template\n"
     "Overwrite: replace the module's template\nDelete every template on the module first (clean restore)\n"
     "OK\nCancel",
     "恢复数据库\n备份中的 ID 已在模块上登记时：\n拒绝：不写入任何内容，并列出这些 "
     "ID\n跳过：保留模块上的模板\n"
     "覆盖：替换模块上的模板\n先删除模块上的所有模板（全新恢复）\n确定\n取消"},
};

class Languages : public DialogFixture {
protected:
    // Checking the radio button is all the switch needs: no click or confirmation follows it.
    void Choose(bool english) {
        static_cast<QRadioButton*>(m_dlg->Control(english ? IDC_ENGLISH : IDC_CHINESE))->setChecked(true);
    }

    void ExpectAddedTexts(bool english) {
        for (const AddedText& text : kAddedTexts) {
            // The texts are compared as std::string, so a failure prints both texts, with the
            // entry's name after them.
            EXPECT_EQ(text.shown(*m_dlg).toStdString(), english ? text.english : text.chinese) << text.what;
        }
    }

    // The About box: its title and its text.
    MessageBoxCapture::Box AboutBox() {
        // Boxes from earlier switches stay recorded, so the count is taken first and the test
        // expects exactly one more.
        const size_t before = m_boxes.Boxes().size();
        m_dlg->m_menu.about->trigger();
        EXPECT_EQ(m_boxes.Boxes().size(), before + 1);
        // If no box was captured, an empty box is returned, so the caller's checks fail rather
        // than read past the end.
        return m_boxes.Boxes().empty() ? MessageBoxCapture::Box{} : m_boxes.Boxes().back();
    }

    // The box a USB connect without a module shows: a fixed disk only.
    std::string OpenFailureBox() {
        // The simulated system has a single fixed disk named sda, so the USB open finds no
        // removable drive, and the reason it gives names sda.
        SimDriveSource drives({{"sda", SimDriveKind::FixedDisk}});
        m_dlg->m_link.m_pDriveSource = &drives;
        static_cast<QRadioButton*>(m_dlg->Control(IDC_USB))->setChecked(true);
        const size_t before = m_boxes.Boxes().size();
        Click(IDC_CONNECT);
        // The link is pointed back to null before the local drive source goes out of scope, so no
        // pointer to it is left behind.
        m_dlg->m_link.m_pDriveSource = nullptr;
        EXPECT_EQ(m_boxes.Boxes().size(), before + 1);
        return m_boxes.Boxes().empty() ? std::string() : m_boxes.Boxes().back().text;
    }
};

TEST_F(Languages, WhatTheProgramAddsFollowsTheSwitchWindowsOpenIncluded) {
    // The window starts in Chinese; the monitor opens in it and follows every switch while open.
    m_dlg->m_menu.packetMonitor->trigger();
    ASSERT_NE(m_dlg->m_pPacketMonitor->Window(), nullptr);
    EXPECT_EQ(WindowLanguage(), kChineseLocale);
    // The first pass chooses Chinese while it is already current; after that, each direction is
    // switched twice.
    for (const bool english : {false, true, false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        Choose(english);
        ExpectAddedTexts(english);
        const MessageBoxCapture::Box about = AboutBox();
        EXPECT_EQ(about.title, english ? "About Whorlix" : "关于 Whorlix");
        const QStringList lines = QString::fromStdString(about.text).split(QLatin1Char('\n'));
        // The About text must have exactly four lines; the second line is not checked.
        ASSERT_EQ(lines.size(), 4) << about.text;
        EXPECT_TRUE(
            lines[0].endsWith(english ? QStringLiteral("(current edition)") : QStringLiteral("（当前版本）")))
            << about.text;
        EXPECT_TRUE(lines[2].startsWith(english ? QStringLiteral("Packet log: kept in memory")
                                                : QStringLiteral("数据包日志：保存在内存中")))
            << about.text;
        EXPECT_TRUE(lines[3].startsWith(english ? QStringLiteral("Lock file: ") : QStringLiteral("锁文件：")))
            << about.text;
        // The first line is the base program's own and stays English; the reason below it follows.
        EXPECT_EQ(OpenFailureBox(),
                  english
                      ? "Failed to open USB port!\nNo removable disk or CD-ROM drive is present; sda: not "
                        "removable. Is the module plugged in?"
                      : "Failed to open USB port!\n没有可移动磁盘或光驱；sda：不可移动。模块是否已插入？");
    }
}

TEST_F(Languages, TheLanguageGoesWithTheWindow) {
    EXPECT_EQ(WindowLanguage(), kChineseLocale);
    // Destroying the dialog drops its language: translate afterwards hands back the source text
    // unchanged.
    m_dlg.reset();
    EXPECT_EQ(WindowLanguage(), QString());
    EXPECT_EQ(QCoreApplication::translate("MainMenu", "File"), QStringLiteral("File"));
    // Puts a dialog back in m_dlg, which reset left empty.
    m_dlg = std::make_unique<CRidgeonDlg>();
}

// Placeholders of a text: %1, %2, ... each as often as it appears.
std::multiset<QString> Places(const QString& text) {
    // A multiset keeps counts but not order. "%1 of %2 rows shown" gives {%1, %2}, and so does a
    // translation that puts %2 before %1; a placeholder used twice must appear twice in the
    // translation as well.
    std::multiset<QString> places;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(QStringLiteral("%\\d")).globalMatch(text)) {
        places.insert(match.captured());
    }
    return places;
}

// Every message of every translation file is translated, keeps the source's placeholders, and is what the
// program finds once the language is set: the build compiled the file into it.
TEST(Translations, EveryMessageIsTranslatedAndBuiltIn) {
    // The folder of the .ts files comes from a compile-time macro.
    const QDir folder(QStringLiteral(WHORLIX_TRANSLATIONS_DIR));
    const QStringList files = folder.entryList({QStringLiteral("whorlix_*.ts")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        // This drops the 8-character prefix and the 3-character ".ts" suffix. A 16-character name
        // with the locale zh_CN gives mid(8, 5) = "zh_CN".
        const QString locale = name.mid(8, name.size() - 11);
        // Setting the language must succeed for every .ts file, which means a compiled translation
        // for that locale is built into the program.
        ASSERT_TRUE(SetWindowLanguage(locale));
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        int messages = 0;
        // Only start elements are handled. In a .ts file the context's name comes before its
        // messages, and each message's source before its translation, so every translation is
        // checked against the latest context and source.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                const QString translation = xml.readElementText();
                const std::string where = context.toStdString() + ": " + source.toStdString();
                // In the .ts format an empty type marks a finished translation; any other value,
                // such as unfinished, is reported with the message.
                EXPECT_TRUE(type.isEmpty()) << where << " is " << type.toStdString();
                EXPECT_FALSE(translation.isEmpty()) << where;
                EXPECT_EQ(Places(translation), Places(source)) << where;
                // The runtime lookup must return the file's translation, which shows that the
                // compiled file matches the .ts file.
                EXPECT_EQ(
                    QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
                    translation)
                    << where;
                ++messages;
            }
        }
        // Reading also stops at an XML error, so the error is checked once the loop has ended.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(messages, 0);
    }
    // A locale with no translation file is refused, and no language is left set.
    EXPECT_FALSE(SetWindowLanguage(QStringLiteral("xx_XX"))) << "no file, no language";
    EXPECT_EQ(WindowLanguage(), QString());
}

}  // namespace
