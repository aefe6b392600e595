#pragma once

// The reference parser: reads the text of a MySQL statement (a view, routine, trigger or
// event definition, or any statement such bodies hold) and collects every name the grammar
// puts in a table position or a routine position, with its database qualifier. It builds no
// syntax tree.
//
// It is a recursive-descent parser over the tokens of TMyLexer that covers what the server
// stores in object bodies: SELECT with joins (also parenthesised), subqueries, UNION, EXCEPT,
// INTERSECT, WITH (a CTE name is no table reference), window functions; INSERT, REPLACE,
// UPDATE and DELETE, also multi-table; CALL; SET; compound statements (DECLARE with cursors,
// conditions and handlers, IF, CASE, LOOP, WHILE, REPEAT, FETCH, SIGNAL); CREATE VIEW,
// PROCEDURE, FUNCTION, TRIGGER and EVENT. Newer words (OVER, RECURSIVE, LATERAL, ...) are
// recognised where they stand; elsewhere they are names.
//
// Never throws and never hangs: a syntax error ends the parse with ErrorText "Syntax error"
// and keeps the references found before it; nesting deeper than MaxParseDepth is an error at
// the token where it happens.

#include <QString>

#include <vector>

namespace Meta {

/// Reference kinds: 1 a table or view, 2 a routine called in an expression, 3 a procedure
/// (CALL, the name of CREATE PROCEDURE), 4 a function (the name of CREATE FUNCTION).
enum TSqlRefKind : int { srkTable = 1, srkRoutine = 2, srkProcedure = 3, srkFunction = 4 };

struct TSqlReference
{
    QString Name;
    /// The database qualifier written before the name; empty when none.
    QString DbName;
    int Kind = 0;
};

/// The result of one parse.
class TSqlParserCtx
{
public:
    QString ErrorText;
    /// 1-based byte position (in the UTF-8 text) and length of the token that failed.
    int ErrorPos = 0;
    int ErrorLength = 0;
    /// Sorted by name (then database and kind); each name, database and kind once.
    std::vector<TSqlReference> References;

    /// Records a reference: a quoted name loses its quotes (doubled quotes made single); a
    /// routine name is lower-cased, a table or database name only with \a lowerCaseNames.
    void AddReference(const QString &name, const QString &database, int kind,
                      bool lowerCaseNames);
    int Count() const { return int(References.size()); }
};

/// Nesting limit of expressions, subqueries and blocks.
constexpr int MaxParseDepth = 500;

/// Parses \a text; always answers a context.
TSqlParserCtx ParseMySQLReferences(const QString &text, bool lowerCaseNames);

} // namespace Meta
