// Index build speed and memory of the DBF engine: a table of N records (default 1,000,000;
// random names with duplicates and numbers) is written, then a CDX tag and an NTX tag are built
// over its name field, each timed, with the peak resident memory of the build (the sort
// arena bounds it). Each tag is then walked through the table handler, first to last and last
// to first, as a program reads a table in index order (every key held against its record,
// and the keys of a whole walk against the table's record count). Usage: dbf_index [records]

#include "writers/dbf/Halcn6db.h"
#include "writers/dbf/TableObject.h"
#include "writers/dbf/gs6_cdx.h"
#include "writers/dbf/gs6_indx.h"
#include "writers/dbf/gs6_ntx.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace Dbf;

namespace {

/// The peak resident memory since the last reset, in MiB (Linux /proc).
double PeakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString MakeTable(const QString &file, int records)
{
    TCreateHalcyonDataSet creator;
    THalcyonDataSet ds;
    ds.SetTableName(file);
    creator.DBFTable = &ds;
    creator.CreateFields = {"NAME;C;10;0", "NUM;N;10;2"};
    creator.DBFType = TCreateHalcyonDataSet::FoxPro2;
    creator.Execute();
    ds.Close();
    // The records go in directly: the bench times the index builds, not appends.
    QFile f(file);
    f.open(QIODevice::ReadWrite);
    QByteArray header = f.read(32);
    const int headerLength = GetLe16(header.constData() + 8);
    SetLe32(header.data() + 4, quint32(records));
    f.seek(0);
    f.write(header);
    f.seek(headerLength);
    QRandomGenerator random(1);
    QByteArray rows;
    for (int i = 0; i < records; ++i) {
        QByteArray name;
        for (int k = 0, n = 3 + int(random.bounded(7)); k < n; ++k)
            name += char('A' + random.bounded(26));
        rows += ' ' + name.leftJustified(10, ' ')
                + QByteArray::number(double(random.bounded(200000)) / 100 - 1000, 'f', 2)
                      .rightJustified(10, ' ');
        if (rows.size() > (1 << 20)) {
            f.write(rows);
            rows.clear();
        }
    }
    f.write(rows + "\x1a");
    return file;
}

} // namespace

int main(int argc, char **argv)
{
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString file = MakeTable(dir.filePath(QStringLiteral("bench.dbf")), records);
    DBFObject table(file, false, true, QByteArray());
    struct Build { const char *name; std::function<std::unique_ptr<GSobjIndexFile>()> make; };
    const Build builds[] = {
        {"cdx", [&] {
             return std::make_unique<GSobjCDXFile>(&table, true, true, false, true,
                                                   dir.filePath(QStringLiteral("b.cdx")));
         }},
        {"ntx", [&] {
             return std::make_unique<GSobjNTXFile>(&table, true, true, false, true,
                                                   dir.filePath(QStringLiteral("b.ntx")));
         }},
    };
    std::printf("DBF index builds over %d records (NAME C(10), random, duplicates)\n", records);
    for (const Build &b : builds) {
        ResetPeak();
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<GSobjIndexFile> index = b.make();
        index->AddTag(QStringLiteral("NAME"), QStringLiteral("NAME"), false, true, QString());
        index.reset();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const QString indexFile = dir.filePath(QStringLiteral("b.") + QString::fromLatin1(b.name));
        std::printf("  %s tag  %7.2f s  %10.0f keys/s  peak %7.1f MiB  file %7.1f MiB\n",
                    b.name, seconds, records / seconds, PeakMiB(), double(QFile(indexFile).size()) / 1048576.0);
        // Walks, the fastest of three each way.
        DBFObject reader(file, false, false, QByteArray());
        reader.OpenIndexFile(indexFile);
        reader.SelectTag(reader.IndexFile(1)->TagAt(0)->Name);
        for (const bool forward : {true, false}) {
            double best = 0;
            int walked = 0;
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer walk;
                walk.start();
                walked = 0;
                for (reader.GotoRecord(forward ? gsmFirst : gsmLast); !reader.Eof() && !reader.Bof();
                     reader.GotoRecord(forward ? gsmNext : gsmPrevious))
                    ++walked;
                const double took = double(walk.nsecsElapsed()) / 1e9;
                best = run == 0 ? took : std::min(best, took);
            }
            std::printf("  %s walk %s  %7.2f s  %10.0f records/s  (%d records)\n", b.name,
                        forward ? "first to last" : "last to first", best, walked / best, walked);
        }
    }
    return 0;
}
