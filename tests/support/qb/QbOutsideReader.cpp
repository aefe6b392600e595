/*
 * Cuts fixture text into SQL statements and has sqlglot, run in one Python child process, judge a
 * batch of them. The texts go in as one JSON array on standard input and the verdicts come back as
 * a JSON array in the same order, so verdict i belongs to text i. If the child cannot start or
 * gives no usable answer, the running test fails and the result is empty.
 */
#include "tests/support/qb/QbOutsideReader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace qbtest {

QStringList FixtureStatements(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList statements;
    QStringList lines;
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (line.trimmed().isEmpty()) {
            if (!lines.isEmpty())
                statements << lines.join(QLatin1Char('\n'));
            lines.clear();
        } else if (!line.startsWith(QLatin1String("--"))) {
            // Dropping a comment line does not end the paragraph, so the statement around it stays
            // whole; an indented "--" is kept.
            lines << line;
        }
    }
    // The last statement may end with the file, with no blank line after it.
    if (!lines.isEmpty())
        statements << lines.join(QLatin1Char('\n'));
    return statements;
}

std::vector<bool> OutsideReaderAccepts(const QStringList &texts, const QString &dialect)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    const char *script = R"(
import json, sys
import sqlglot
dialect = sys.argv[1]
out = []
for text in json.load(sys.stdin):
    try:
        sqlglot.parse(text, read=dialect)
        out.append(True)
    except Exception:
        out.append(False)
print(json.dumps(out))
)";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), dialect});
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "python3 does not start";
        return {};
    }
    p.write(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
    // json.load reads to the end of its input, so the child would keep waiting without this.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QJsonDocument answer = QJsonDocument::fromJson(p.readAllStandardOutput());
    if (p.exitCode() != 0 || !answer.isArray()) {
        ADD_FAILURE() << "the outside " << dialect.toStdString()
                      << " reader (python3-sqlglot) failed: "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    std::vector<bool> accepted;
    for (const QJsonValue &v : answer.array())
        accepted.push_back(v.toBool());
    return accepted;
}

} // namespace qbtest
