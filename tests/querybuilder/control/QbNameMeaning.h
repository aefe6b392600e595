#pragma once

// Names bound where the server binds them: a statement is loaded into the model as the wizard's
// query dialog loads it (offline, the dialect's provider; without metadata and with the
// tables' fields), written by GetSQL and by the dialog's plain-text builder, and each written
// text must read back to itself and return, on the tests' SQLite, PostgreSQL and MariaDB, the
// rows and the column names of the statement as typed. Over three tables whose columns share
// some names: n1(a, b, c), n2(a, b, d), n3(a, c, e).

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TODBCDatabase;
struct MetaBackend;
enum class TBackend;

namespace Qb {
class TztBaseSyntaxProvider;
}

namespace qbtest {

/// The servers a statement runs on, one bit each.
enum : unsigned { kOnNone = 0, kOnSQLite = 1, kOnPostgreSQL = 2, kOnMariaDB = 4, kOnAll = 7 };

/// The bit of \a kind.
unsigned ServerBitOf(TBackend kind);

/// The dialects whose texts \a kind runs.
QStringList DialectsRunOn(TBackend kind);

/// A table of the tests: its name, columns and rows. Nulls, duplicates and keys without
/// partners on every side, so that a name bound to another source, a lost qualifier or a
/// moved condition shows in the rows.
struct TNameTable
{
    const char *Name;
    std::vector<const char *> Columns;
    const char *Rows;
};

/// n1(a, b, c), n2(a, b, d), n3(a, c, e).
extern const TNameTable kNameTables[3];

/// A connected back end with n1..n3 made once per program, and the dialects whose texts it runs.
struct TNameServer
{
    const MetaBackend *Backend = nullptr;
    std::unique_ptr<TODBCDatabase> Db;
    unsigned Bit = 0;
    QChar Quote;   ///< the server's quote for names
    QStringList Dialects;
    QString Label() const;
};

std::vector<TNameServer> &NameServers();

/// What a server answers: its failure text, or the column names and the rows.
struct TServerAnswer
{
    QString Error;
    QStringList Names;
    QStringList Rows;   ///< sorted unless the order was asked for
};

TServerAnswer AskServer(TODBCDatabase &db, const QString &sql, bool ordered);

/// What a model made of a statement: the text of GetSQL and of the plain-text builder.
struct TModelTexts
{
    QString Written;
    QString Plain;
};

/// Loads \a sql into a model of \a provider, offline; with \a fields the container knows
/// n1..n3 and their columns. Throws what loading throws.
TModelTexts LoadInModel(Qb::TztBaseSyntaxProvider *provider, bool fields, const QString &sql);

/// One provider per dialect name, made once.
Qb::TztBaseSyntaxProvider *DialectProvider(const QString &dialect);

/// The tally of a run and the first faults it found, each named by where and what.
struct TNameTally
{
    int Statements = 0;     ///< originals the server answered
    int ServerRefused = 0;  ///< originals the server refused (not compared)
    int Loads = 0;          ///< (dialect, metadata) loads
    int Compared = 0;       ///< written texts whose rows were compared
    int Differ = 0;         ///< ... that returned other rows or other column names
    int Refused = 0;        ///< ... that the server refused
    int Unstable = 0;       ///< written texts that did not read back to themselves
    int Failed = 0;         ///< loads that threw
    QStringList Faults;     ///< the first few faults, whole
    void Fault(const QString &text);
    /// Adds the counts (and the first faults) of another tally.
    void Add(const TNameTally &other);
    QString Summary() const;
};

/// Checks \a sql as typed for \a server: every dialect of the server that reads it, offline and
/// with fields, through GetSQL and the plain-text builder. \a context prefixes every fault.
void CheckOnServer(TNameServer &server, const QString &sql, bool ordered, TNameTally &tally,
                   const QString &context = QString());

/// Loads \a sql in every dialect (but the tests' own) that reads it, offline and with fields,
/// and checks that both written texts read back to themselves; answers how many dialects read it.
int CheckStableEverywhere(const QString &sql, TNameTally &tally);

} // namespace qbtest
