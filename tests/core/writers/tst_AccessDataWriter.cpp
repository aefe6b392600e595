// Exports into Access (.mdb) files through the console program, read back by mdbtools.

#include "core/project/ProjectClasses.h"
#include "core/writers/AccessDataWriter.h"
#include "tests/support/MdbTools.h"
#include "tests/support/WriterFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::FileSha256;
using testsupport::MdbOutput;
using testsupport::WriterFixture;

namespace {

QStringList Tables(const QString &file)
{
    return MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), file})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

/// Compares mdb-export's rows of \a table with the rows \a sql gives in the fixture database;
/// \a kinds names how each column reads back. mdbtools shows an empty text as NULL and a
/// character above U+FFFF as "??" (it decodes UCS-2); dates before 1899-12-30 it cannot show.
QString CompareWithSource(const WriterFixture &fx, const QString &mdb, const QString &table,
                          const QString &sql, const QString &kinds)
{
    const auto check = fx.Python(QStringLiteral(R"(
import csv, io, re, sqlite3, subprocess, sys
db, mdb, table, sql, kinds = sys.argv[1:6]
kinds = kinds.split(',')
src = sqlite3.connect(db)
want = src.execute(sql).fetchall()
out = subprocess.run(['mdb-export', '-b', 'hex', '-D', '%Y-%m-%d %H:%M:%S', '-T',
                      '%Y-%m-%d %H:%M:%S', '-0', '<NULL>', mdb, table], capture_output=True)
problems = ['stderr: %r' % out.stderr] if out.stderr else []
rows = list(csv.reader(io.StringIO(out.stdout.decode('utf-8'), newline='')))[1:]
def expect(v, kind):
    if kind == 'bool':
        return '1' if v else '0'
    if v is None:
        return '<NULL>'
    if kind == 'int':
        return str(v)
    if kind == 'date':
        return v + ' 00:00:00'
    if kind == 'time':
        return '1899-12-30 ' + v
    if kind == 'blob':
        return v.hex().upper()
    if kind == 'guid':
        return '{' + v + '}'
    if kind == 'text':
        return re.sub('[\U00010000-\U0010FFFF]', '??', v) if v != '' else '<NULL>'
    return v
if len(rows) != len(want):
    problems.append('%d rows, want %d' % (len(rows), len(want)))
for n, (got, w) in enumerate(zip(rows, want)):
    for c, (g, v, k) in enumerate(zip(got, w, kinds)):
        if k == 'float':
            ok = (g == '<NULL>') if v is None else float(g) == float(v)
        else:
            ok = g == expect(v, k)
        if not ok:
            problems.append('row %d col %d: %r want %r' % (n + 1, c, g[:80], expect(v, k)[:80]
                            if k != 'float' else v))
print('\n'.join(problems[:20]))
)"),
                                {mdb, table, sql, kinds});
    if (check.ExitCode != 0)
        return QString::fromUtf8(check.Err);
    return QString::fromUtf8(check.Out).trimmed();
}

class AccessExport : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::unique_ptr<TProjectInfo> NewProject(const QString &file)
    {
        auto project = WriterFixture::Get().NewProject(QStringLiteral("MS Access"), m_dir.path());
        project->ExportFile = file;
        project->DeleteExistingExportFiles = false;
        project->PerformanceOptions()->UseMultipleThreads = true;
        project->PerformanceOptions()->ThreadCount = 2;
        return project;
    }
    TExportedObjectInfo *AddQuery(TProjectInfo *project, const QString &table, const QString &sql)
    {
        TExportedObjectInfo *o = WriterFixture::Get().AddQuery(project, table, QString(), sql);
        o->DestTableName = table;
        return o;
    }

    QTemporaryDir m_dir;
};

const char *kValuesSql =
    "select id, i32, i16, f, b, d, t, ts, s, memo, bin from types order by id";

TEST_F(AccessExport, FixtureObjectsReadBackEqualThroughMdbtools)
{
    const WriterFixture &fx = WriterFixture::Get();
    const QString file = m_dir.filePath(QStringLiteral("out.mdb"));
    auto project = NewProject(file);
    AddQuery(project.get(), QStringLiteral("values"), QString::fromLatin1(kValuesSql));
    TExportedObjectInfo *lines = fx.AddTable(project.get(), QStringLiteral("order lines"), {});
    lines->DestTableName = QStringLiteral("order lines");
    AddQuery(project.get(), QStringLiteral("big"),
             QStringLiteral("select id, label, created, flag from big union all "
                            "select id + 100000, label, created, flag from big"));
    const testsupport::ExportRun run = fx.Export(project.get());
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString() << run.Log.toStdString();

    EXPECT_EQ(MdbOutput(QStringLiteral("ver"), {file}).trimmed(), QStringLiteral("JET4"));
    EXPECT_EQ(Tables(file), QStringList({QStringLiteral("values"), QStringLiteral("order lines"),
                                         QStringLiteral("big")}));
    EXPECT_EQ(MdbOutput(QStringLiteral("count"), {file, QStringLiteral("big")}).trimmed(),
              QStringLiteral("200000"));
    EXPECT_EQ(CompareWithSource(fx, file, QStringLiteral("values"),
                                QString::fromLatin1(kValuesSql),
                                QStringLiteral("int,int,int,float,bool,date,time,text,text,"
                                               "text,blob")),
              QString());
    EXPECT_EQ(CompareWithSource(fx, file, QStringLiteral("big"),
                                QStringLiteral("select id, label, created, flag from big union "
                                               "all select id + 100000, label, created, flag "
                                               "from big"),
                                QStringLiteral("int,text,text,bool")),
              QString());

    // The column type per source type, as mdb-schema shows it.
    const QString schema = MdbOutput(QStringLiteral("schema"), {file});
    const struct
    {
        const char *Column;
        const char *Type;
    } types[] = {
        {"[id]", "Long Integer"},         {"[i32]", "Long Integer"},
        {"[i16]", "Integer"},             {"[f]", "Double"},
        {"[b]", "Boolean NOT NULL"},      {"[d]", "DateTime"},
        {"[t]", "DateTime"},              {"[ts]", "DateTime"},
        {"[s]", "Text (200)"},            {"[memo]", "Memo/Hyperlink (255)"},
        {"[bin]", "OLE (255)"},           {"[item]", "Text (40)"},
        {"[price]", "Double"},            {"[flag]", "Boolean NOT NULL"},
    };
    for (const auto &t : types) {
        const QRegularExpression line(QRegularExpression::escape(QString::fromLatin1(t.Column))
                                      + QStringLiteral("\\s+")
                                      + QRegularExpression::escape(QString::fromLatin1(t.Type))
                                      + QStringLiteral(",?\\s*$"),
                                      QRegularExpression::MultilineOption);
        EXPECT_TRUE(line.match(schema).hasMatch()) << t.Column << " " << t.Type << "\n"
                                                   << schema.toStdString();
    }
}

} // namespace
