/*
 * Checks that report objects and their files on disk stay in step: applying changes writes or
 * renames a file, dropping a report moves its file to the trash, and a missing file or an unusable
 * name raises EFileReport. The report's kind selects the file extension, or no file at all. The
 * tests work in temporary directories with a database that always answers as connected and ignores
 * SQL.
 */
#include "metadata/MetaDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Meta;

namespace {

class TReportDatabase : public TManagerDatabase
{
public:
    bool GetConnected() const override { return true; }
    void ExecSQL(const QString &) override {}
    void ExecScript(const QString &) override {}
    QString GetQuoteFormat() const override { return QStringLiteral("%s"); }
    QString GetPort() const override { return QString(); }
    void SetPort(const QString &) override {}
};

// A file that can't be opened reads as empty, so comparing with a non-empty stream also proves
// that the file exists.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MetaReports, FilesFollowTheReportsCreatedRenamedAndDropped)
{
    QTemporaryDir dir;
    // The trash of this test only.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    TReportDatabase db;
    db.ReportDir = dir.filePath(QStringLiteral("reports/sub"));   // made when missing
    TMetaReports &reports = db.Reports();

    TMetaReport *r = reports.Add();
    r->ReportKind = ' ';
    r->Name = QStringLiteral("r1");
    // The length is given because of the zero byte inside: 6 + 1 + 5 = 12 bytes. Without it the
    // text would end after "report".
    r->Stream = QByteArray("report\0bytes", 12);
    r->ApplyChanges();
    EXPECT_EQ(ReadAll(db.ReportDir + QStringLiteral("/r1.frf")), r->Stream);
    EXPECT_FALSE(r->GetModified());

    // SetName records the rename that ApplyChanges then carries out on disk; the contents move
    // along unchanged.
    r->SetName(QStringLiteral("r2"));
    r->ApplyChanges();
    EXPECT_FALSE(QFile::exists(db.ReportDir + QStringLiteral("/r1.frf")));
    EXPECT_EQ(ReadAll(db.ReportDir + QStringLiteral("/r2.frf")), r->Stream);

    // Stream is a plain field, so writing to it records no change by itself.
    r->Stream = "edited";
    r->ClearChanges(true);   // counts as changed
    r->ApplyChanges();
    EXPECT_EQ(ReadAll(db.ReportDir + QStringLiteral("/r2.frf")), QByteArray("edited"));

    // The drop acts on the file at once, without ApplyChanges. The report leaves the collection,
    // so r must not be used afterwards.
    reports.DeleteItem(reports.IndexOf(r), true);
    EXPECT_FALSE(QFile::exists(db.ReportDir + QStringLiteral("/r2.frf")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/Trash/files/r2.frf"))));
}

TEST(MetaReports, MissingFilesAndUnsafeNamesAreReportedAndFilelessKindsTouchNothing)
{
    QTemporaryDir dir;
    TReportDatabase db;
    db.ReportDir = dir.path();
    TMetaReports &reports = db.Reports();
    // Added as a loaded report, not a new one, so Refresh has a file to look for: kind '!' makes
    // that gone.frp.
    reports.Refreshing = true;
    TMetaReport *missing = reports.Add();
    missing->Name = QStringLiteral("gone");
    missing->ReportKind = '!';
    reports.Refreshing = false;
    try {
        missing->Refresh();
        FAIL() << "no error for a missing report file";
    } catch (const EFileReport &e) {
        EXPECT_TRUE(e.Message().contains(dir.filePath(QStringLiteral("gone.frp"))))
            << e.Message().toStdString();
    }

    TMetaReport *plain = reports.Add();   // kind 31: no file at all
    plain->Name = QStringLiteral("memo");
    plain->Stream = "x";
    plain->ApplyChanges();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    for (const char *bad : {"../escape", "sub/name", ".."})
        EXPECT_THROW(GetReportFileName(dir.path(), QString::fromLatin1(bad), ' '), EFileReport)
            << bad;
    EXPECT_EQ(GetReportFileName(QStringLiteral("/r"), QStringLiteral("a"), '!'),
              QStringLiteral("/r/a.frp"));
    // With an empty directory no slash is put in front, and kind 'x' adds no extension.
    EXPECT_EQ(GetReportFileName(QString(), QStringLiteral("a"), 'x'), QStringLiteral("a"));
}
