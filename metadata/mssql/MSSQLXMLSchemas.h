#pragma once

// XML schema collections (2005 and later). The server keeps a collection as components in its
// XML schema catalog views, not as text; the creation script needs the text, so the loader
// rebuilds an XML Schema document from the components, one small query per detail.
//
// The rebuilt text is well-formed XML: names and values are escaped, and an attribute that a
// component sets twice (block, final) carries both values in one list.

#include "metadata/mssql/MSSQLMeta.h"

#include <QDateTime>

namespace Meta {

class TMSXMLSchemaColl : public TMSBaseItem
{
public:
    using TMSBaseItem::TMSBaseItem;

    int ObjectId = 0;
    QDateTime CreateDate, ModifyDate;
    /// The rebuilt XML Schema document; whoever edits it marks changed bit 1.
    QString SchemaText;

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    QString GetDropSQL(const QString &name) const override;
    void ReadDetails(TDataSet &row) override;
    void GetDependencies(TMSDependencyList &dependents, TMSDependencyList &references) override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
};

class TMSXMLSchemaColls
    : public TMetaTypedCollection<TMSXMLSchemaColl, TMSBaseObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSXMLSchemaColls &source) { TMetaTypedCollection::Assign(source); }
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// Rebuilds the schema text of \a item from the components of collection
    /// \a collectionId; on a failing query the item keeps its text and the error passes on.
    void BuildSchemaText(int collectionId, TMSXMLSchemaColl &item);
};

/// Whether the server names the XML schema catalog views as its early 2005 builds did, from
/// its version text ("... 9.00.852 ...").
bool UsesEarlyXMLCatalogNames(int majorVersion, const QString &versionText);

} // namespace Meta
