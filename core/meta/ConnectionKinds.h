#pragma once

// Connection kinds of a project, as its ConnectionType text names them. Here, below the
// project, so that a format serving only one kind of server (the dump utilities) can say so
// when it registers.

enum TConnectionKind {
    ckODBC = 0, ckOleDb, ckODBCFileDSN, ckSQLServer, ckMySQL, ckAccess, ckOracle,
};
