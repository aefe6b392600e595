#pragma once

// Shared helpers of the query builder model tests: a query builder on the test dialect with a
// metadata container filled in code (the ODBC tests' fixture schema), one-line SQL in and out,
// and finders for the model's objects.

#include "querybuilder/control/ztQueryBuilder.h"
#include "tests/support/qb/TestDialect.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include <QStringList>

namespace Qb {
class TztUnionSubQuery;
class TztDatasource;
class TztSelectItem;
class TztLink;
class TztMetadataTable;
} // namespace Qb

/// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace qbtest {

/// A test dialect whose capability flags the tests switch.
class TFlagsSyntaxProvider : public TTestSyntaxProvider
{
public:
    bool AnsiJoins = true;
    bool NestedJoins = false;
    bool PlusJoins = false;
    bool StarJoins = false;
    bool CrossJoin = true;
    bool LogicalSelectItems = false;
    bool Unions = true;
    bool UnionBrackets = true;
    bool SubQueryUnions = true;
    bool SubQueryUnionBrackets = true;
    bool DerivedTables = true;
    bool NullsOrdering = true;
    bool AliasStar = true;
    const Qb::TztQBPropertiesFormClass *PropertiesForm = nullptr;

    bool SupportsAnsiJoins() const override { return AnsiJoins; }
    bool UsesNestedJoins() const override { return NestedJoins; }
    bool SupportsPlusOuterJoins() const override { return PlusJoins; }
    bool SupportsStarEqualJoins() const override { return StarJoins; }
    bool SupportsCrossJoin() const override { return CrossJoin; }
    bool AllowsLogicalSelectItems() const override { return LogicalSelectItems; }
    bool SupportsUnions() const override { return Unions; }
    bool SupportsUnionBrackets() const override { return UnionBrackets; }
    bool SupportsSubQueryUnions() const override { return SubQueryUnions; }
    bool SupportsSubQueryUnionBrackets() const override { return SubQueryUnionBrackets; }
    bool SupportsDerivedTables() const override { return DerivedTables; }
    bool SupportsSubQueryDerivedTables() const override { return DerivedTables; }
    bool SupportsNullsOrdering() const override { return NullsOrdering; }
    bool SupportsAliasStar() const override { return AliasStar; }
    void GetComparisonOperators(QStringList &list) const override;
    const Qb::TztQBPropertiesFormClass *GetPropertiesFormClass(Qb::TztObject *) const override
    {
        return PropertiesForm;
    }
};

/// A query builder on the flags dialect, working offline, with the fixture's tables in its
/// container: parent(a, b, title), child(id, pa, pb, score, note), a_b(x1), axb(y1, y2),
/// v_parent(a, b, title) as a view, and t1..t6(id, ref, v) for the link runs.
class QbBuilder
{
public:
    QbBuilder();
    ~QbBuilder();
    QbBuilder(const QbBuilder &) = delete;
    QbBuilder &operator=(const QbBuilder &) = delete;

    TFlagsSyntaxProvider Provider;
    std::unique_ptr<Qb::TztQueryBuilder> Builder;

    Qb::TztQueryBuilder *operator->() const { return Builder.get(); }
    /// A table with text fields, its first field the primary key when \a keyed.
    Qb::TztMetadataTable *AddTable(const char *name, std::initializer_list<const char *> fields);
    /// SetSQL, then GetSQL.
    QString Load(const QString &sql);
    QString Sql() { return Builder->GetSQL(); }
    /// The first union member of the main query.
    Qb::TztUnionSubQuery *Member(int index = 0) const;
    /// The data source of the member whose name text (alias, else object name) is \a name.
    Qb::TztDatasource *Source(const QString &name, int member = 0) const;
    /// The first row of the member whose expression text is \a text.
    Qb::TztSelectItem *Row(const QString &text, int member = 0) const;
    /// Counts OnSQLUpdated.
    int Updates = 0;
};

} // namespace qbtest

class TODBCDatabase;
struct MetaBackend;

namespace qbtest {

/// The SQLite and PostgreSQL back ends of the fixture; one that is missing fails under CI and
/// is reported as skipped otherwise.
std::vector<const MetaBackend *> RowBackends();
/// The rows of \a sql, or the failure text when the server refuses it.
QStringList RowsOrError(TODBCDatabase &db, const QString &sql);

} // namespace qbtest

namespace qbtest {

/// The fixture's SQLite database, connected once per program (nil, and a failure under CI,
/// when it is missing).
TODBCDatabase *SqliteDatabase();

} // namespace qbtest

namespace qbtest {

/// Every object of the model with a lock or a pending change left, as a short text (empty
/// when the whole model is released).
QString HeldLocks(Qb::TztQueryBuilder *queryBuilder);

} // namespace qbtest

class TCoreDatabase;
class TCoreNamedItem;
namespace Qb {
class TSQLDatabaseObjectsList;
class TztEventMetadataProvider;
} // namespace Qb

namespace qbtest {

/// A host of the event metadata provider: answers from a connected source database's own
/// lists (names of tables and views, the fields of one object, relations from foreign keys).
struct TEventHost
{
    TCoreDatabase *Db;
    int FieldLoads = 0;

    static void AddName(Qb::TSQLDatabaseObjectsList &list, const TCoreNamedItem *item);

    void Feed(Qb::TztEventMetadataProvider &provider);
};

} // namespace qbtest
