#pragma once

// Free routines and tables shared by every SQL Server object kind of the metadata library:
// the two catalog dialects (the 7.0/2000 system tables, the 2005+ catalog views), quoting,
// type names and texts, scanners over SQL text, catalog query fragments, DDL clause builders,
// code tables of permissions and principals, connection-string values, the server facts read
// at connect, and the change-script operation.
//
// Quoting: every name in generated text is written in square brackets with each "]" doubled;
// every name or value inside a string literal is written N'...' with each "'" doubled, so
// that any name, non-ASCII ones included, stays one name. The "already quoted" shortcut is
// only for text the loader quoted itself (QuoteNameUnlessQuoted).
//
// "GO" separates statements only as the sole word of its line: "dbo.Cargo" neither ends a
// statement nor is cut. Line comments end at a line break, CR LF or a bare LF.
//
// Threads: pure functions, apart from ExecuteChangeScript (the connection's thread).

#include "core/system/CoreExceptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class TODBCConnection;

namespace Meta {

/// The line break of generated scripts, and the blank line between two statements.
inline const QString MSCRLF = QStringLiteral("\r\n");
inline const QString MSGap = QStringLiteral("\r\n\r\n");

class TZADOBatchSql;
class TMSDatabase;
class TMSConnection;

// ---------------------------------------------------------------------------------------------
// Versions: a major version, 0 while unknown (counts as the newest)

inline bool IsSQL2005OrLater(int version) { return version >= 9 || version == 0; }
inline bool IsSQL2000OrLater(int version) { return version >= 8 || version == 0; }

// ---------------------------------------------------------------------------------------------
// Types

enum TMSFieldType : int {
    msftBigInt, msftInt, msftSmallInt, msftTinyInt, msftBit, msftDecimal, msftNumeric,
    msftMoney, msftSmallMoney, msftFloat, msftReal, msftDatetime, msftDate, msftSmallDatetime,
    msftChar, msftVarChar, msftText, msftNChar, msftNVarChar, msftNText, msftBinary,
    msftVarBinary, msftImage, msftCursor, msftSql_variant, msftTable, msftTimestamp,
    msUniqueIdentifier, msftSysName, msftXML, msftUserDefined
};

/// The type names, index = TMSFieldType ("bigint" ... "xml", "" for msftUserDefined).
extern const char *const MSSQLTypeNames[31];

/// char, varchar, nchar, nvarchar, binary, varbinary: a length follows the type.
bool IsSizedMSType(TMSFieldType type);
/// varchar, nvarchar, varbinary: "(max)" is allowed.
bool IsMaxMSType(TMSFieldType type);
/// text, ntext, image.
bool IsLobMSType(TMSFieldType type);

enum TMSSecondaryXMLIndexType { sxtValue, sxtPath, sxtProperty };
enum TMSFKAction { msfkaNo, msfkaCascade, msfkaSetNull, msfkaSetDefault };
enum TMSExecContext { msecCaller, msecSelf, msecOwner, msecUser };
enum TMSAssemblyPermission { msapSafe, msapExternalAccess, msapUnsafe };
enum TMSUserType {
    msutNTUser, msutNTGroup, msutSSUser, msutAlias, msutSqlRole, msutAppRole, msutCertificate,
    msutAssymKey
};
/// Trigger events as bits: 1 INSERT, 2 UPDATE, 4 DELETE.
enum TMSTriggerEvent : unsigned { msteInsert = 1, msteUpdate = 2, msteDelete = 4 };
/// Index options as bits, in this order.
enum TMSIndexOption : unsigned {
    msiopPadIndex = 1, msiopIgnoreDupKey = 2, msiopDropExisting = 4,
    msiopStatisticsNoRecompute = 8, msiopSortInTempDB = 16, msiopRowLock = 32,
    msiopPageLock = 64, msiopOnline = 128
};
using TMSIndexOptions = unsigned;

/// The type of a catalog type name ("sys.int" and "INT" give msftInt); msftUserDefined for an
/// empty or unknown name.
TMSFieldType TypeNameToFieldType(const QString &name);
/// The type's name, or for msftUserDefined the user type: a display form "name (owner)" as
/// [owner].[name] (schemaAware; owner.name without brackets), "owner.name" qualified, any name
/// in brackets when \a bracketed.
QString BaseTypeText(TMSFieldType type, const QString &userType, bool bracketed,
                     bool schemaAware);
/// BaseTypeText with "(size, scale)" for decimal and numeric, "(size)" or "(max)" (negative
/// size of a max type) for the sized types with a size other than 0.
QString TypeText(TMSFieldType type, const QString &userType, int size, int scale,
                 bool bracketed, bool schemaAware);

// ---------------------------------------------------------------------------------------------
// Names

/// \a name in square brackets with every "]" doubled; empty stays empty.
QString QuoteName(const QString &name);
/// For text the loader quoted before: unchanged when it starts with "[" and ends with "]",
/// else QuoteName.
QString QuoteNameUnlessQuoted(const QString &text);
/// "owner.name" quoted part by part; the owner "dbo" (any case) dropped when \a dropDbo.
QString QuoteQualifiedName(const QString &qualifiedName, bool dropDbo);
/// [owner].[name], or [name] without an owner (or for dbo when \a dropDbo).
QString QualifiedObjectName(const QString &name, const QString &owner, bool dropDbo);
/// "[owner]." or empty.
QString OwnerPrefix(const QString &owner);
/// Each given part quoted, joined by dots; parts after the first empty one are left out.
QString QuoteThreePart(const QString &a, const QString &b, const QString &c);
/// Every "'" doubled (no enclosing quotes).
QString QuoteStringLiteral(const QString &text);
/// N'text' with every "'" doubled: how a name stands in a catalog query.
QString NLiteral(const QString &text);

// ---------------------------------------------------------------------------------------------
// SQL text (positions are 1-based, 0 when not found)

/// \a word outside literals, quoted names and comments; as a whole word when asked (the
/// characters around it in the keyword delimiter set).
int FindKeyword(const QString &text, const QString &word, bool wholeWord, bool ignoreCase);
/// \a name as a whole word outside single-quoted literals and comments (dots delimit too).
int FindIdentifier(const QString &text, const QString &name);
/// The first ")" after which the parenthesis depth is 0 or less.
int FindClosingParen(const QString &text);
/// Block and line comments removed; a line comment that starts a line takes its line break.
QString StripComments(const QString &text);
/// Line breaks and tabs to blanks, trimmed, runs of blanks to one.
void NormalizeBlanks(QString &text);
/// Appends \a item after \a separator, starting a new line (with \a indent) every \a perLine
/// items.
void AppendWrapped(QString &text, const QString &item, int &count, int perLine,
                   const QString &indent, const QString &separator);
/// Whether the last line (trailing blanks aside) is "GO" alone, any case.
bool EndsWithGO(const QString &text);
/// Trailing blanks cut; CR LF and "GO" appended unless EndsWithGO.
QString EnsureTrailingGO(const QString &text);
/// The first CREATE (whole word, outside literals and comments) made ALTER; EnsureTrailingGO.
QString CreateToAlter(const QString &definition);
bool SameStringsIgnoreCase(const QStringList &a, const QStringList &b);
/// Leading CR LF pairs removed (the catalog keeps the blank lines typed before CREATE).
QString WithoutLeadingCRLF(QString text);
/// Whole blank lines (blanks and control characters up to a line break) removed at the
/// start, and at the end when \a atEnd; the indentation of the first line that has text
/// stays.
QString TrimBlankLines(const QString &text, bool atEnd);

// ---------------------------------------------------------------------------------------------
// Catalog query fragments (each starts with a blank)

/// Comment kinds: 0 object (no filter), 1 object, 2 column, 3 function column, 4 procedure
/// parameter, 5 index, 6 user-defined type, 7 database principal.
QString CommentJoin(int version, const QString &idExpr, const QString &minorIdExpr, int kind);
QString OwnerJoin(int version, const QString &alias, const QString &objectAlias,
                  const QString &hint = QString());
QString ObjectJoin(int version, const QString &alias, const QString &idExpr,
                   const QString &hint = QString());

// ---------------------------------------------------------------------------------------------
// DDL clauses

/// The WITH part of an index statement (empty when no option is written).
QString IndexOptionsText(int version, TMSIndexOptions options, int fillFactor, int maxDop,
                         bool unique, bool isXML, bool isConstraint);
struct TMSIndexSQLArgs
{
    QString IndexName, TableOwner, TableName;
    QString Columns, IncludedColumns;   ///< column lists as they stand in the statement
    QString FileGroup, PartitionColumn, PrimaryXMLIndex;
    TMSIndexOptions Options = 0;
    int FillFactor = 0;
    int MaxDop = -1;
    bool IsConstraint = false, Clustered = false, Primary = false, Unique = false;
    bool IsXML = false;
    TMSSecondaryXMLIndexType SecondaryXMLType = sxtValue;
};
/// CREATE INDEX, CREATE XML INDEX or ALTER TABLE ... ADD CONSTRAINT, ending in a GO line.
QString BuildIndexSQL(int version, const TMSIndexSQLArgs &a);
QString ExecuteAsText(TMSExecContext context, const QString &userName);
QString TriggerEventsText(unsigned events);
QString FKActionWord(TMSFKAction action);
QString XMLIndexKindWord(TMSSecondaryXMLIndexType type);
QString AssemblyPermissionWord(TMSAssemblyPermission permission);
QString AddCheckSQL(const QString &constraintName, const QString &tableOwner,
                    const QString &tableName, const QString &condition, bool notForReplication,
                    bool withCheck, bool disabled);
QString ForeignKeyClause(const QString &constraintName, const QString &columns,
                         const QString &refTable, const QString &refOwner,
                         const QString &refColumns, bool withActions, bool notForReplication,
                         TMSFKAction deleteAction, TMSFKAction updateAction);

// ---------------------------------------------------------------------------------------------
// Code tables

/// Object permission keywords, index 0 "SELECT" ... 13 "SEND".
extern const char *const ObjectPermissionNames[14];
/// Statement permission keywords, index 0 "CREATE DATABASE" ... 8 "BACKUP LOG".
extern const char *const StatementPermissionNames[9];
bool StatementPermissionFromAction(int action, int &index);
bool ObjectPermissionFromAction(int action, int &index);
bool ObjectPermissionFromType(const QString &code, int &index);
/// 0 revoked, 1 denied, 2 granted, 3 granted with grant option.
int ProtectStateFromType(int protectType);
bool ProtectStateFromChar(const QString &code, int &state);
TMSUserType UserKindFromChar(const QString &code);
int SecurableKindFromClass(int classCode);
QString SecurableKindWord(int kind);
/// The keywords of the set bits (bit i = ObjectPermissionNames[i]) joined by ", ".
QString PermissionListText(unsigned permissions);

// ---------------------------------------------------------------------------------------------
// Connection strings, server facts, change scripts

/// Sets \a key to \a value in a "name=value;..." text (removed when \a value is empty);
/// names compare without case, values are braced where they need it.
void SetConnectionStringValue(QString &connectionString, const QString &key,
                              const QString &value);
/// The value of \a key (braces undone); empty when missing.
QString GetConnectionStringValue(const QString &connectionString, const QString &key);

/// The connection-facts query of a server of \a version.
QString ConnectionFactsSQL(int version);
/// The version from a version report text: after the first "-", else the word holding the
/// first "."; the part before the first blank. Empty when there is none.
QString VersionFromFullText(const QString &fullVersion);

/// Asks whether a change script may be committed: the text to show; true for Yes.
using TMSConfirmHandler = std::function<bool(const QString &text)>;

/// Runs a change script with the script runner, on the connection's thread.
/// In a transaction (\a inTransaction): refuses a connection already in a transaction (it was
/// not started here and must not be committed here), runs prefix + script, rolls back on an
/// error, then asks \a confirm "Commit transaction?" and the script; without a handler or on
/// No it rolls back and raises ETransactionRollback. Statement by statement otherwise: on an
/// error the message names the failing statement and the statements already run.
/// \a secrets are values the script carries as N'...' literals (an application role's
/// password): the statements sent keep them, but the confirmation text and every error
/// message show N'***' in their place.
void ExecuteChangeScript(TZADOBatchSql &runner, const QString &script, const QString &prefix,
                         bool inTransaction, const TMSConfirmHandler &confirm,
                         const QStringList &secrets = {});
/// The same over the loader's connection seam: the script is cut at its "GO" lines as the
/// runner cuts it and each statement sent with the connection's Execute (\a timeout seconds).
void ExecuteChangeScript(TMSConnection &connection, int timeout, const QString &script,
                         const QString &prefix, bool inTransaction,
                         const TMSConfirmHandler &confirm, const QStringList &secrets = {});

} // namespace Meta
