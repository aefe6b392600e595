#pragma once

// The servers' own catalog scripts as a parser corpus.

#include <QString>
#include <QStringList>

#include <vector>

namespace qbtest {

struct CorpusFile
{
    QString Path;
    int ServerKind;   // chooses the tokenizer: 6 PostgreSQL, 0 generic
};

/// The PostgreSQL information schema and system views and MariaDB's sys schema, where
/// installed.
std::vector<CorpusFile> CorpusFiles();

/// The SELECT statements and view bodies of a script, cut out with the export core's
/// tokenizer of \a serverKind.
QStringList CutQueries(const QString &script, int serverKind);

/// Every query of every installed corpus file.
QStringList CorpusQueries();

/// The scripts of MariaDB's regression suite (mariadb-test-data, mysql-test/main/*.test), in
/// name order; empty when it is not installed.
QStringList MariaDBSuiteScripts();
/// The SELECT statements of one regression-suite script that the suite expects to succeed
/// (not under an "--error" line), cut past the suite's own commands ("--" lines, let, if,
/// while, delimiter, perl blocks, ...).
QStringList SuiteSelects(const QString &script);

} // namespace qbtest
