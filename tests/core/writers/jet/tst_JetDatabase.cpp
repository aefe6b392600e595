// The Jet 4 file layer, read back by mdbtools.

#include "core/writers/jet/JetDatabase.h"
#include "tests/support/MdbTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Jet;
using testsupport::MdbExportRows;
using testsupport::FileSha256;
using testsupport::MdbOutput;

namespace {

QList<QStringList> Export(const QString &file, const QString &table)
{
    QString error;
    const QList<QStringList> rows = MdbExportRows(file, table, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return rows;
}

TColumnDef Col(const char *name, TColumnType type, int size = 0, bool fixed = false,
               bool autoIncrement = false)
{
    return TColumnDef{QString::fromUtf8(name), type, size, fixed, autoIncrement};
}

class JetDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QStringList FolderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    /// A new database at \a file with one table of \a rows rows (id, name).
    void MakeSimple(const QString &file, const QString &table, int rows)
    {
        auto db = TJetDatabase::CreateNew(file);
        auto t = db->CreateTable(table, {Col("id", ctLong), Col("name", ctText, 50)});
        for (int i = 0; i < rows; ++i) {
            t->SetInteger(0, i);
            t->SetText(1, QStringLiteral("row %1").arg(i));
            t->PostRow();
        }
        t->Finish();
        db->Commit();
    }

    QTemporaryDir m_dir;
};

TEST_F(JetDatabaseTest, NewDatabaseIsJet4AndListsExactlyItsTables)
{
    const QString file = Path("new.mdb");
    {
        auto db = TJetDatabase::CreateNew(file);
        db->CreateTable(QStringLiteral("Empty"), {Col("a", ctLong)})->Finish();
        auto t = db->CreateTable(QStringLiteral("Some"), {Col("a", ctLong)});
        t->SetInteger(0, 7);
        t->PostRow();
        t->Finish();
        EXPECT_FALSE(QFile::exists(file)) << "the target appears only at Commit";
        db->Commit();
    }
    EXPECT_EQ(MdbOutput(QStringLiteral("ver"), {file}).trimmed(), QStringLiteral("JET4"));
    EXPECT_EQ(MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file}).split(QLatin1Char('\n'),
                                                                               Qt::SkipEmptyParts),
              QStringList({QStringLiteral("Empty"), QStringLiteral("Some")}));
    const QStringList system = MdbOutput(QStringLiteral("tables"), {QStringLiteral("-S"),
                                                             QStringLiteral("-1"), file})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"})
        EXPECT_TRUE(system.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("Empty")}).trimmed(),
              QStringLiteral("0"));
    EXPECT_EQ(Export(file, QStringLiteral("Some")),
              (QList<QStringList>{{QStringLiteral("a")}, {QStringLiteral("7")}}));
    EXPECT_EQ(FolderEntries(), QStringList({QStringLiteral("new.mdb")}));
}

} // namespace
