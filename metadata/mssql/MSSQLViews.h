#pragma once

// Views of a SQL Server database with their definition, columns and indexes. A full refresh
// loads every view with its definition and its sub-objects in a fixed number of catalog
// queries whatever the number of views; when the bulk column query fails the columns are
// loaded view by view and what failed is reported through the database's OnShowError.

#include "metadata/mssql/MSSQLMeta.h"
#include "metadata/mssql/MSSQLObjectGrants.h"

namespace Meta {

class TMSFields;
class TMSIndices;
class TMSTriggers;

class TMSView : public TMSItemWDef, public IMSObjectGrants
{
public:
    explicit TMSView(TMetaNamedItemCollection *collection);
    ~TMSView() override;

    int ObjectId = 0;
    bool WithCheckOption = false;
    bool Encrypted = false;
    quint8 CatalogFlags = 0;   ///< 1 encrypted, 2 status bit 26, 4 status bit 15 (7.0/2000)

    TMSFields &Fields() const { return *m_fields; }
    TMSIndices &Indices() const { return *m_indices; }
    TMSTriggers &Triggers() const { return *m_triggers; }
    /// The GRANT and DENY statements of the permissions recorded on the server for it.
    QString GetGrantsSQL() override;

    void SetDef(const QString &value) override;
    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    bool GetModified() const override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    /// Its triggers count as the view.
    void DependencyConditions(QString &x1, QString &x2) const override;
    /// The dependency query, then the user-defined types of the columns as references.
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;

    TMetaItemsCollection *GetSubCollection(TMetaChildKind kind) const;
    /// Whether a definition ends with WITH CHECK OPTION and a line "GO".
    static bool EndsWithCheckOption(const QString &definition);

private:
    std::unique_ptr<TMSFields> m_fields;
    std::unique_ptr<TMSIndices> m_indices;
    std::unique_ptr<TMSTriggers> m_triggers;
    std::unique_ptr<TMSItemWithGrants> m_grants;
};

class TMSViews : public TMetaTypedCollection<TMSView, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    /// Set while a full refresh loads the columns view by view.
    bool OneByOne = false;

    void Assign(const TMSViews &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The third and later pieces of stored definitions (of one view, or all while the
    /// collection refreshes).
    QString GetDefinitionChunksSQL(const QString &name, const QString &owner) const;
    TMSView *FindView(const QString &name, const QString &owner = QString()) const;
    TMSView *FindByQualifiedName(const QString &qualifiedName) const;
};

} // namespace Meta
