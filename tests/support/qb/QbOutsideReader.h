#pragma once

// Fixture statement files and an outside SQL reader for the dialect tests: the Debian
// python3-sqlglot parser, run once per batch of texts, tells which texts its reader of a
// dialect accepts (what the builder writes must still be that server's language).

#include <QString>
#include <QStringList>

#include <vector>

namespace qbtest {

/// The statements of a fixture file: paragraphs, comment lines ("--" at the start) left out.
QStringList FixtureStatements(const QString &path);

/// For each text: whether the outside reader of \a dialect ("tsql", "oracle", ...) parses it.
/// Fails the test (and answers nothing) when the reader cannot be run.
std::vector<bool> OutsideReaderAccepts(const QStringList &texts, const QString &dialect);

} // namespace qbtest
