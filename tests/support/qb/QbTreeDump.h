#pragma once

// A text dump of a syntax tree, for tests that compare trees and not only the SQL they write:
// one line per node with its class, the field it sits in (declaring class and its number among
// that class's fields, or its place in a list), its token text and the scalar settings of the
// core node classes.

#include <QString>

namespace Qb {
class TastNodeBase;
}

namespace qbtest {

/// The tree below \a node, one node a line, indented two blanks per level; "(nil)" for nil.
QString DumpTree(const Qb::TastNodeBase *node);

/// The tree on one line, for tables of expected trees: each node as its class name without
/// the prefixes "TSQL"/"Tast" and then "Expression"/"Token", its token text in quotes and its
/// settings in braces (defaults left out), then its children (fields, then list items, then
/// the dialect's extender when it holds anything) in brackets:
/// "OperatorBinary(Column(ObjectColumn(Identifier'a')) Operator{Text=-} ...)".
/// "nil" for nil.
QString TreeShape(const Qb::TastNodeBase *node);

/// Adds the scalar settings of a dialect's own node class to the dump (a text such as
/// "Top=5 Percent"); \a describe returns an empty text for nodes it does not know.
void AddDumpDescriber(QString (*describe)(const Qb::TastNodeBase *node));

} // namespace qbtest
