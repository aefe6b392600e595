#pragma once

// One SELECT block of a (sub-)query: its select list (the grid's rows) and the root group of
// its data sources (the canvas's windows and links). It takes a SELECT block node apart when
// it is loaded and writes one back; it decides between JOIN syntax and WHERE joins, adds data
// sources, derived tables and links, and carries the union-member operations of the menus.

#include "querybuilder/control/ztQBUnions.h"

class QDomDocument;
class QDomElement;

namespace Qb {

class TztSelectList;
class TztDatasourceGroup;
class TztDatasource;
class TztDataSourceObject;
class TztLink;
class TztMenuItem;
class TztMetadataObject;
class TSQLFromSource;
class TSQLQualifiedName;
class TastTokenIdentifier;
struct TztDatasourceClassInfo;

class TztUnionSubQuery : public TztQueryBase
{
public:
    TztUnionSubQuery(TztSubQuery *subQuery, TztQueryBuilder *queryBuilder);

    bool UseJoinSyntax = true;
    TztSelectList *SelectList() const { return m_selectList; }
    TztDatasourceGroup *RootGroup() const { return m_rootGroup; }
    TSQLSubQuerySelectExpression *SelectNode() const;

    /// Builds the member from a SELECT block node it takes over.
    void LoadFromAST(TSQLSubQuerySelectExpression *node);
    TSQLSubQuerySelectExpression *GetSelectBlockCopy();
    QObject *GetTabSheet() const { return GetControl(0); }

    // ---- data sources ----
    /// Takes \a fromNode over; nil when OnBeforeAddDatasource refused.
    TztDatasource *AddDatasource(TSQLFromSource *fromNode, QPoint position,
                                 const TztDatasourceClassInfo &datasourceClass);
    TztDatasource *AddDatasourceFromNode(TSQLFromSource *fromNode, QPoint position,
                                         const TastTokenIdentifier *alias);
    TztDataSourceObject *AddObject(const TSQLQualifiedName *name,
                                   const TastTokenIdentifier *alias = nullptr);
    TztDataSourceObject *AddObjectAt(const TSQLQualifiedName *name, QPoint position,
                                     const TastTokenIdentifier *alias);
    TztDataSourceObject *AddObjectFromMetadata(TztMetadataObject *object, QPoint position,
                                               const TastTokenIdentifier *alias);
    TztDatasource *AddObjectFromText(const QString &text, const QString &aliasText = QString());
    TztDatasource *AddObjectFromTextAt(const QString &text, QPoint position,
                                       const QString &aliasText);
    TztDatasource *AddProcedureByName(const QString &nameText, const QString &aliasText,
                                      QPoint position = QPoint());
    TztDatasource *AddProcedure(const TSQLQualifiedName *name, QPoint position,
                                const TastTokenIdentifier *alias);
    TztDatasource *AddDerivedTable();
    void ShowAddObjectDialog();
    QString MakeUniqueAlias(const QString &name);
    QPoint FindFreePlace(TztDatasource *datasource);

    // ---- links ----
    TztLink *AddLink(TztDatasource *datasource1, const TSQLQualifiedName *fieldName1,
                     TztDatasource *datasource2, const TSQLQualifiedName *fieldName2);
    TztLink *FindFieldLink(TztDatasource *firstDatasource, const TSQLQualifiedName *firstField,
                           const TSQLQualifiedName *secondField, TztDatasource *secondDatasource);

    // ---- member operations ----
    void NewUnionSubQuery();
    void CopyToNewUnionSubQuery();
    void EncloseInBrackets();
    void MoveLeft();
    void MoveRight();

    TztPopupMenu *GetWorkAreaPopupMenu(QObject *workArea);
    void AddUnionMenuItems(TztMenuItem *parentItem);
    TztPopupMenu *GetPopupMenu(QObject *control) override;
    QObject *GetUnionOperatorControl() override { return GetControl(2); }

    void SaveLayout(QDomDocument &document, QDomElement &parent, TSQLBuilder *builder);
    void LoadLayout(const QDomElement &element, TSQLBuilder *builder);

    void CollectFixupScope(TztWithItems &withItems, TztSourceList &sources,
                           bool includeOwnSources) override;
    /// The fixup scope of a node that brings its own FROM clause, then the binding.
    void PrepareOwnNode(TastNodeBase *node, bool includeOwnSources);

protected:
    void Destroy() override;
    TastNode *CreateAST() override;
    QObject *CreateControl(int index) override;
    bool IsControlVisible(int index) override;
    int ControlCount() const override;

private:
    void SyntaxProviderChanged(TztObject *sender);
    bool UnionsAllowed() const;
    TztSelectList *m_selectList = nullptr;
    TztDatasourceGroup *m_rootGroup = nullptr;
    /// The block was read with a FROM that names no source: written back with its FROM while
    /// it still has none, so the text keeps its meaning (a SELECT without FROM is no SQL in
    /// several dialects).
    bool m_emptyFromRead = false;
    int m_providerHandler = -1;
};

} // namespace Qb
