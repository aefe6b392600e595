#pragma once

// Connection kinds of a project, as its ConnectionType text names them. Here, below the
// project, so that a format serving only one kind of server (the dump utilities) can say so
// when it registers, and so that the project and the engine can name a kind they do not know:
// the names a project file holds from the start are known here; the source-database registry
// (connections/SourceDatabaseRegistry.h) adds each registered kind's name and caption.
// Registration happens at program start, before other threads.

#include <QString>

enum TConnectionKind {
    ckODBC = 0, ckOleDb, ckODBCFileDSN, ckSQLServer, ckMySQL, ckAccess, ckOracle,
};

/// Sets the name and caption of \a kind (the source-database registry calls it).
void SetConnectionKindText(int kind, const QString &name, const QString &caption);
/// The kind named \a name without regard to case, or -1.
int FindConnectionKindByName(const QString &name);
/// The name a project stores for \a kind; empty for a kind without one.
QString GetConnectionKindName(int kind);
/// The registered caption of \a kind ("MS Access"); its name while the kind is not registered
/// in this program; empty for a kind without a name.
QString GetConnectionKindCaption(int kind);
