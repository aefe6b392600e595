// Speed of the XLS workbook library on its own: a workbook of ROWS rows (default 65,000) of
// six columns (a number, an integer, a date, a text of 50 repeating values, a text of its own
// per row, every tenth one with characters beyond Latin-1) is built once in the model and
// once through a sheet's cell spool, each written, and the file read back. Each step runs
// RUNS times (default 5) and its median is printed with the cells per second; the peak
// memory comes last. Usage: xls_workbook [rows] [runs]

#include "bench/BenchFigures.h"
#include "writers/xls/XLSCellSpool.h"
#include "writers/xls/XLSFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Xls;

namespace {

constexpr int kColumns = 6;

QVariant Value(int row, int column)
{
    switch (column) {
    case 0: return row * 1.25;
    case 1: return row;
    case 2: return QDateTime(QDate(2000, 1, 1).addDays(row % 9000), QTime(0, 0));
    case 3: return QStringLiteral("category %1").arg(row % 50);
    case 4: return QStringLiteral("row %1 of the bench").arg(row);
    default:
        return row % 10 == 0 ? QStringLiteral("行 %1 ünd Grüße").arg(row)
                             : QStringLiteral("line %1").arg(row);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Line(const char *what, const std::vector<double> &ms, double cells)
{
    const double median = Median(ms);
    std::printf("%-26s %9.1f ms  %12.0f cells/s\n", what, median, cells / (median / 1000.0));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 65000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double cells = double(rows) * kColumns;
    QTemporaryDir dir;
    const QString modelFile = dir.filePath(QStringLiteral("model.xls"));
    const QString spoolFile = dir.filePath(QStringLiteral("spool.xls"));

    std::vector<double> build, write, spool, read;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        {
            timer.start();
            TXLSFile file;
            TCells *c = file.Workbook()->Sheets()->Items(0)->Cells();
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < kColumns; ++k)
                    c->GetCell(r, k)->SetValue(Value(r, k));
            build.push_back(Ms(timer));
            timer.start();
            file.SaveAs(modelFile);
            write.push_back(Ms(timer));
        }
        {
            timer.start();
            TXLSFile file;
            TCellSpool *s = file.Workbook()->Sheets()->Items(0)->StartCellSpool(dir.path());
            for (int r = 0; r < rows; ++r)
                for (int k = 0; k < kColumns; ++k)
                    s->Add(r, k, 0, Value(r, k));
            file.SaveAs(spoolFile);
            spool.push_back(Ms(timer));
        }
        {
            timer.start();
            TXLSFile file;
            file.Open(modelFile);
            read.push_back(Ms(timer));
        }
    }
    std::printf("%d rows x %d columns, median of %d runs\n", rows, kColumns, runs);
    Line("model: cells set", build, cells);
    Line("model: saved", write, cells);
    Line("spool: cells added, saved", spool, cells);
    Line("read back", read, cells);
    std::printf("peak memory %.1f MiB\n", PeakMiB());
    return 0;
}
