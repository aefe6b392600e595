#pragma once

// The mdbtools programs as outside readers of the Access files we write: each call runs one
// program and keeps its output, so a test can check that stderr stayed empty.

#include "tests/support/TestSupport.h"

#include <QList>
#include <QStringList>

namespace testsupport {

/// Runs mdb-<tool> (mdb-ver, mdb-tables, ...) with \a args.
ProcessResult RunMdb(const QString &tool, const QStringList &args);

/// The output of an mdbtools program that must succeed and leave stderr empty (a gtest
/// failure otherwise).
QString MdbOutput(const QString &tool, const QStringList &args);

/// sha256 of a file's bytes in hex; empty when it cannot be read.
QString FileSha256(const QString &file);

/// The NULL marker of MdbExportRows.
inline const char *MdbNull() { return "<NULL>"; }

/// The rows of \a table as mdb-export writes them (binary values as hex, dates as
/// "%Y-%m-%d %H:%M:%S", NULL as MdbNull()), read with /usr/bin/python3's csv module. The
/// header line comes first. \a error receives mdb-export's or Python's stderr.
QList<QStringList> MdbExportRows(const QString &file, const QString &table, QString *error);

} // namespace testsupport
