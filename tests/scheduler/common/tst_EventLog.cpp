/*
 * Covers the log writer and the two kinds of program options. The log tests write through
 * TEventLog and then read the raw bytes back, checking the line format, the hooks, the move of a
 * full file and a path that cannot be written. The options test points the configuration folder at
 * a temporary directory first, because the settings paths are derived from it. It then loads old
 * settings from an ini file and sends the newer options through a save and a load.
 */
#include "core/system/BaseAppConsts.h"
#include "core/system/SystemFunx.h"
#include "scheduler/common/EventLog.h"
#include "scheduler/common/SchedulerAppConsts.h"
#include "scheduler/common/SchedulerOptions.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Sched;

namespace {

// The marker text keeps a file that cannot be opened apart from an empty one and shows up in the
// failure message.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(EventLog, SeparatorLevelsAndHooks)
{
    QTemporaryDir dir;
    TEventLog log;
    // Neither folder exists yet, so the log has to create both before its first line can be
    // stored.
    const QString file = dir.filePath(QStringLiteral("new/folder/schedulerlog.txt"));
    log.SetFileName(file);
    QStringList seen;
    // Only the addresses matter: they are the keys under which hooks are added and removed.
    int owner1 = 0, owner2 = 0;
    log.AddHook(&owner1, [&](const QString &m, TMsgType t, TMsgSignificance s) {
        // The first hook records type and significance as numbers, giving "first:0:0" for Info and
        // "second:2:2" for Error. Both hooks append to one list, so their calling order is checked
        // as well.
        seen << QStringLiteral("1:%1:%2:%3").arg(m).arg(int(t)).arg(int(s));
    });
    log.AddHook(&owner2, [&](const QString &m, TMsgType, TMsgSignificance) {
        seen << QStringLiteral("2:%1").arg(m);
    });
    log.Info(QStringLiteral("first"));
    log.Error(QStringLiteral("second"));
    log.RemoveHook(&owner1);
    log.RemoveHook(&seen);   // never added: nothing
    log.Log(QStringLiteral("third"), mtWarning, msMedium);
    EXPECT_EQ(seen, (QStringList{"1:first:0:0", "2:first", "1:second:2:2", "2:second",
                                 "2:third"}));
    // Three separator lines, three messages and the empty piece after the last line feed make 7.
    // Splitting at the line feed leaves the carriage return at the end of each line.
    const QList<QByteArray> lines = Read(file).split('\n');
    ASSERT_EQ(lines.size(), 7) << Read(file).constData();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i], QByteArray(55, '-') + '\r');
    // Only the end is compared, because the text in front of the level is not fixed here. The
    // labels are padded to equal width so that the messages line up.
    EXPECT_TRUE(lines[3].endsWith("    Info:    first\r")) << lines[3].constData();
    EXPECT_TRUE(lines[4].endsWith("    Error:   second\r")) << lines[4].constData();
    EXPECT_TRUE(lines[5].endsWith("    Warning: third\r")) << lines[5].constData();
}

TEST(EventLog, FullFileMovesAsideAndUnwritableFileLosesLinesOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("schedulerlog.txt"));
    const QString old = dir.filePath(QStringLiteral("schedulerlog.old"));
    {
        // An earlier backup is already there, so the move has to replace it. The inner blocks
        // close both files before the log touches them.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older");
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // With a maximum size of 1, a file of 1024 bytes already counts as full.
        f.write(QByteArray(1024, 'x'));
    }
    TEventLog log;
    log.SetMaxSize(1);
    log.SetFileName(file);
    log.Info(QStringLiteral("after rotation"));
    // The backup holds exactly the old bytes, so the move comes before the new line is written.
    EXPECT_EQ(Read(old), QByteArray(1024, 'x'));
    EXPECT_TRUE(Read(file).endsWith("Info:    after rotation\r\n"));

    TEventLog blocked;
    int hookCalls = 0;
    blocked.AddHook(&hookCalls, [&](const QString &, TMsgType, TMsgSignificance) { ++hookCalls; });
    // A folder cannot be opened as a file for writing. The call must still return normally and
    // reach the hook.
    const QString folder = dir.filePath(QStringLiteral("log-is-a-folder"));
    QDir().mkpath(folder);
    blocked.SetFileName(folder);
    blocked.Error(QStringLiteral("lost for the file"));
    EXPECT_EQ(hookCalls, 1);
}

TEST(SchedulerOptions, OldSettingsReadBooleansAsNumbersOrTexts)
{
    QTemporaryDir home;
    // Has to precede every call that works out a settings path, or the test would use the real
    // configuration of the user.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    const QString key = GetAppRegistryKey(&TSchedulerAppConsts::Instance());
    {
        TSchedulerOptions defaults;
        EXPECT_TRUE(defaults.Load(key));   // no key: success, defaults stay
        EXPECT_TRUE(defaults.ConfirmExit);
        EXPECT_EQ(defaults.DataDir, TSchedulerXmlOptions::DefaultDataDir());
        EXPECT_TRUE(defaults.DataDir.startsWith(home.path()));
        EXPECT_TRUE(defaults.DataDir.endsWith(QStringLiteral("/Norvalis Task Scheduler/")));
    }
    QString group;
    const QString ini = RegistryKeySettingsFile(HKEY_CURRENT_USER, key, &group);
    {
        // The block matters: the QSettings destructor writes pending values to disk, and Load
        // below needs them there.
        QSettings s(ini, QSettings::IniFormat);
        if (!group.isEmpty())
            s.beginGroup(group);
        // Booleans appear as a digit in a text, as words and as a number, and each form has to be
        // understood.
        s.setValue("NoticeOnMinimize", "0");
        s.setValue("ConfirmExit", "False");
        s.setValue("PauseScheduler", "True");
        s.setValue("RunAsService", 1);
        s.setValue("MinimizeToTrayOnStartup", "maybe");
        s.setValue("DataDir", "/srv/old data/");
    }
    TSchedulerOptions options;
    EXPECT_TRUE(options.Load(key));
    EXPECT_FALSE(options.NoticeOnMinimize);
    EXPECT_FALSE(options.ConfirmExit);
    EXPECT_TRUE(options.PauseScheduler);
    EXPECT_TRUE(options.RunAsService);
    EXPECT_TRUE(options.MinimizeToTrayOnStartup);   // unreadable value: default kept
    EXPECT_EQ(options.DataDir, QStringLiteral("/srv/old data/"));

    TSchedulerXmlOptions xml;
    xml.DataDir = QStringLiteral("/x/");
    xml.MaxLogItems = 7;
    const QString file = TSchedulerXmlOptions::OptionsFileName();
    xml.SaveToFile(file);
    // A fresh object, so the values can only come from the file.
    TSchedulerXmlOptions back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.DataDir, QStringLiteral("/x/"));
    EXPECT_EQ(back.MaxLogItems, 7);
    // Comes after the last file access, so later tests do not look into the deleted directory. The
    // checks above are EXPECT and not ASSERT, so a failed one still gets here.
    qunsetenv("XDG_CONFIG_HOME");
}
