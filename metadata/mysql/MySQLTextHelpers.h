#pragma once

// Text work on the DDL of MySQL views, routines and triggers, and the dependency lists built
// from it: which objects a CREATE text refers to (through the reference parser), which
// objects refer to a given one, a routine's parameter list, renaming the object inside its
// CREATE text, removing a database qualifier or identifier quotes, laying a one-line SELECT
// out on several lines and trimming trailing semicolons.
//
// The text helpers work on tokens of the SQL tokenizer's MySQL dialect, so quoted names,
// strings and comments are never taken apart; backslashEscapes says how strings read (off
// for texts of a session in NO_BACKSLASH_ESCAPES mode). They never throw.

#include <QString>

#include <vector>

namespace Meta {

/// The line break of generated scripts.
inline const QString kMyCrLf = QStringLiteral("\r\n");

class TMyDatabase;
class TMyMetaItem;
class TMyMetaItemsCollection;
class TMyParameters;
class TModifyList;

/// Dependency kinds.
enum TMyDepKind : int {
    mdkTable = 0, mdkTrigger = 1, mdkField = 2, mdkProcedure = 3, mdkUDF = 4,
    mdkFunction = 5, mdkView = 6, mdkForeignKey = 7, mdkOther = 8, mdkAll = 9
};

/// One entry of a dependency list.
struct TMyDepInfo
{
    int Kind = mdkOther;
    QString Name;
    QString DatabaseName;
    /// The table of a trigger entry; empty otherwise.
    QString TableName;

    bool operator==(const TMyDepInfo &o) const
    {
        return Kind == o.Kind && Name == o.Name && DatabaseName == o.DatabaseName
               && TableName == o.TableName;
    }
};
using TMyDepList = std::vector<TMyDepInfo>;

/// Appends \a entry unless the list holds it already.
void AddDependency(TMyDepList &list, const TMyDepInfo &entry);

/// Forward scan: one entry for every object \a object's CREATE text refers to that the
/// database knows (or that lies in another database), except entries of \a excludedKind
/// (mdkAll excludes nothing) and the object itself. Each entry once.
void ListMyDependencies(TMyDepList &list, const TMyMetaItem *object, TMyDatabase *database,
                        int excludedKind);

/// Reverse scan: for every item of \a collection whose forward scan (excluding
/// \a excludedKind) names the object \a name of \a targetKind in \a database, an entry of
/// \a dependentKind for that item. Routines and views are re-read first.
void FindDependents(TMyDepList &list, TMyMetaItemsCollection &collection,
                    TMyDatabase *database, int dependentKind, int excludedKind,
                    const QString &name, int targetKind);

/// Whether strings of \a database's session read backslash escapes (true when unknown).
bool MyBackslashEscapes(const TMyDatabase *database);

/// Fills \a parameters from a routine's parameter list as the server writes it
/// ("IN a INT, OUT b VARCHAR(10) CHARSET utf8mb4, d DATETIME(6)"): direction, name, type,
/// size and precision or value list; attributes after the type are passed over. False when
/// a parenthesis is not closed.
bool ParseMyParameterList(const QString &text, TMyParameters &parameters,
                          const TMyDatabase *database);
/// The parameter list of a CREATE PROCEDURE or CREATE FUNCTION text, rebuilt from its
/// tokens (each preceded by one blank); empty when there is none.
QString ExtractRoutineParameters(const QString &createText, bool backslashEscapes = true);

/// \a text with the first name equal to \a oldName (quotes and case aside) after \a keyword
/// replaced by \a newName (removed when empty).
QString ReplaceObjectName(const QString &text, const QString &oldName, const QString &newName,
                          const QString &keyword, bool backslashEscapes = true);
QString ReplaceViewName(const QString &text, const QString &oldName, const QString &newName,
                        bool backslashEscapes = true);
QString ReplaceProcedureName(const QString &text, const QString &oldName,
                             const QString &newName, bool backslashEscapes = true);
QString ReplaceFunctionName(const QString &text, const QString &oldName,
                            const QString &newName, bool backslashEscapes = true);
/// \a text without the qualifier \a databaseName and its dot before the view's name.
QString ReplaceViewQualifier(const QString &text, const QString &databaseName,
                             bool backslashEscapes = true);
/// \a text with every quoted name written without its back-quotes.
QString UnquoteIdentifiers(const QString &text, bool backslashEscapes = true);
/// A one-line SELECT laid out on several lines (clauses indented by two, items by four).
QString FormatViewSelect(const QString &text, bool backslashEscapes = true);
/// The recorded texts that restore an object as last read (kind 11), each followed by CR LF.
QString RestoreTexts(const TModifyList &mods);
/// Forgets the recorded restore texts (kind 11) before a script records them anew.
void ForgetRestoreTexts(TModifyList &mods);
/// \a text without trailing characters of code 32 or below and ";".
QString TrimTrailingSemicolons(const QString &text);
/// A back-quoted name without its quotes (doubled back-quotes made single); else as given.
QString UnquoteMyName(const QString &name);

} // namespace Meta
