#pragma once

// DML triggers of SQL Server tables and views (T-SQL, and CLR from 2005 on). A trigger keeps
// its stored CREATE TRIGGER text and splits it into what stands before CREATE (the prefix,
// SET statements for example) and the body after AS; its statements are rebuilt from the
// parts. Before 2005 the stored text comes in pieces of 4000 characters: the catalog row
// carries two, a second query the rest.
//
// Changed-property bits: 0 comment, 1 definition (ALTER TRIGGER), 2 enabled state.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

enum TMSTriggerType { msttAfter, msttInsteadOf };

class TMSTrigger : public TMSBaseSubItem
{
public:
    explicit TMSTrigger(TMetaNamedItemCollection *collection);

    bool Disabled = false;
    unsigned Events = 0;   ///< TMSTriggerEvent bits
    bool NotForRepl = false;
    QString SQL;   ///< the body after AS; the external name of a CLR trigger
    TMSTriggerType TrigType = msttAfter;
    bool WithAppend = false;
    bool WithEncryption = false;
    bool IsCLR = false;
    TMSExecContext ExecAs = msecCaller;
    QString ExecAsUser;

    int ObjectId = 0;
    QString Definition;   ///< the CREATE TRIGGER text as stored
    QString Prefix;       ///< what stands before CREATE, leading blank lines removed
    QString AssemblyName, AssemblyClass, AssemblyMethod;

    void SetDisabled(bool value);
    void SetEvents(unsigned value);
    void SetNotForRepl(bool value);
    void SetSQL(const QString &value);
    void SetTrigType(TMSTriggerType value);
    void SetWithEncryption(bool value);
    void SetIsCLR(bool value);
    void SetExecAs(TMSExecContext value);
    void SetExecAsUser(const QString &value);

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetPostCreateSQL() const override;

    /// The ALTER TRIGGER statement (with the prefix in front).
    QString GetAlterText() const;
    /// Splits Definition into Prefix and SQL (not for CLR or encrypted triggers).
    void ParseDefinition();
    /// "INSERT, UPDATE, DELETE" for the events present, in that order.
    QString GetEventsText() const { return TriggerEventsText(Events); }
    /// More stored pieces than the catalog row carried wait for the chunk query.
    bool HasMoreChunks = false;

private:
    QString BuildSQL(bool withPrefix, bool withAppend) const;
    QString AlterParentSQL(const QString &clause) const;
    template <class T> void Change(T &field, const T &value, int bit)
    {
        if (field == value)
            return;
        field = value;
        MarkChanged(bit);
    }
};

class TMSTriggers : public TMetaTypedCollection<TMSTrigger, TMSBaseSubObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSTriggers &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The stored pieces after the second (before 2005; empty later): of one trigger, of
    /// every trigger of the parent (empty name), or, in a bulk load, of every trigger.
    QString GetDefinitionChunksSQL(const QString &name) const;
    TMSTrigger *FindTrigger(const QString &name) const;
};

/// Splits a stored CREATE TRIGGER text into what stands before CREATE (leading blank lines
/// removed) and the body after AS (blank lines trimmed); with \a skipExecuteAs the AS of
/// EXECUTE AS is passed over. Keywords inside literals, bracketed names and comments do not
/// count. The body is empty without an AS.
void SplitTriggerDefinition(const QString &definition, bool skipExecuteAs, QString &prefix,
                            QString &body);

/// After a bulk load of the triggers of every table (or view): before 2005 the stored pieces
/// after the second are read with one query for all of them (only when some trigger has
/// more), each row's trigger found through \a find by its table's name and owner; then every
/// trigger parses its definition.
void CompleteBulkTriggers(TMSDatabase &db, const QList<TMSTriggers *> &all,
                          const std::function<TMSTriggers *(const QString &parent,
                                                            const QString &owner)> &find);

} // namespace Meta
