/*
 * Runs the mdbtools programs as child processes and turns their output into values a test can
 * compare. RunMdb starts the program for both other callers: MdbOutput adds gtest expectations,
 * while MdbExportRows reports failure through its error argument and passes the exported CSV
 * through a Python script that hands the rows back as JSON. FileSha256 stands apart and hashes a
 * file without any child process.
 */
#include "tests/support/MdbTools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace testsupport {

ProcessResult RunMdb(const QString &tool, const QStringList &args)
{
    return Run(QStringLiteral("mdb-") + tool, args);
}

QString MdbOutput(const QString &tool, const QStringList &args)
{
    // The checks are EXPECT, not ASSERT: a failure is recorded, but the function goes on and
    // returns whatever the program printed.
    const ProcessResult r = RunMdb(tool, args);
    EXPECT_EQ(r.ExitCode, 0) << tool.toStdString() << ": " << r.Err.toStdString();
    EXPECT_TRUE(r.Err.isEmpty()) << tool.toStdString() << ": " << r.Err.toStdString();
    return QString::fromUtf8(r.Out);
}

QString FileSha256(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

QList<QStringList> MdbExportRows(const QString &file, const QString &table, QString *error)
{
    QList<QStringList> rows;
    const ProcessResult exported = RunMdb(
        QStringLiteral("export"),
        {QStringLiteral("-b"), QStringLiteral("hex"), QStringLiteral("-D"),
         QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-T"),
         QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-0"), QString::fromLatin1(MdbNull()),
         file, table});
    QString err = QString::fromUtf8(exported.Err);
    // The test of err below is the sole failure check, so a silent non-zero exit needs a text of
    // its own. Stderr output counts as failure even when the exit code is 0.
    if (exported.ExitCode != 0 && err.isEmpty())
        err = QStringLiteral("mdb-export ended with %1").arg(exported.ExitCode);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return rows;
    }
    // mdb-export ends rows with LF and keeps CR LF inside quoted values as they are.
    static const char *script =
        "import csv, io, json, sys\n"
        "csv.field_size_limit(sys.maxsize)\n"
        "data = sys.stdin.buffer.read().decode('utf-8')\n"
        "print(json.dumps(list(csv.reader(io.StringIO(data, newline='')))))\n";
    const ProcessResult parsed = Run(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral("-c"), QString::fromLatin1(script)},
                                     300000, exported.Out);
    if (parsed.ExitCode != 0) {
        if (error)
            *error = QString::fromUtf8(parsed.Err);
        return rows;
    }
    const QJsonArray all = QJsonDocument::fromJson(parsed.Out).array();
    for (const QJsonValue &row : all) {
        QStringList values;
        for (const QJsonValue &v : row.toArray())
            values << v.toString();
        rows << values;
    }
    // Clearing on success keeps a string reused across calls from showing an earlier message.
    if (error)
        error->clear();
    return rows;
}

} // namespace testsupport
