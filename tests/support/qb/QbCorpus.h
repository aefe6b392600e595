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

} // namespace qbtest
