#pragma once

// What a project exports and in which format: the exported objects with their fields and
// per-object output settings, and the table of export formats with the traits the wizard, the
// engine and the workers consult. Published property names are the keys of the project file.

#include "core/meta/ConnectionKinds.h"
#include "core/project/QueryParams.h"
#include "core/system/Collections.h"
#include "core/writers/WriterRegistry.h"

#include <QStringList>

/// One selected field of an exported object.
class TExportFieldItem : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(bool Exported MEMBER Exported)
    Q_PROPERTY(int TextStart MEMBER TextStart)
    Q_PROPERTY(int TextWidth MEMBER TextWidth)
public:
    TExportFieldItem();

    QString FieldName;
    bool Exported = false;
    /// Start column and width of the fixed-width text format's user-defined layout.
    int TextStart = 0;
    int TextWidth = 0;

};

class TExportFieldList : public TCollection
{
    Q_OBJECT
public:
    explicit TExportFieldList(QObject *parent = nullptr);

    TExportFieldItem *Add();
    TExportFieldItem *GetItem(int index) const { return ItemAs<TExportFieldItem>(index); }
    /// The first item whose FieldName equals \a name exactly (case-sensitive), or nullptr.
    TExportFieldItem *FindField(const QString &name) const;
};

/// One exported table, view or query with its output settings.
class TExportedObjectInfo : public TCollectionItem
{
    Q_OBJECT
public:
    enum TExportObjectType { eotTable, eotView, eotQuery };
    Q_ENUM(TExportObjectType)

private:
    Q_PROPERTY(TExportObjectType ObjType MEMBER ObjType)
    Q_PROPERTY(QString TableName MEMBER TableName)
    Q_PROPERTY(TExportFieldList *Fields READ Fields)
    Q_PROPERTY(QString FileName MEMBER FileName)
    Q_PROPERTY(bool DropExistingFile MEMBER DropExistingFile)
    Q_PROPERTY(QString DestTableName MEMBER DestTableName)
    Q_PROPERTY(bool DropExistingDestTable MEMBER DropExistingDestTable)
    Q_PROPERTY(bool UseMultipleFiles MEMBER UseMultipleFiles)
    Q_PROPERTY(int RecordsPerFile MEMBER RecordsPerFile)
    Q_PROPERTY(QString ExportDir MEMBER ExportDir)
    Q_PROPERTY(QStringList QuerySQL MEMBER QuerySQL)
    Q_PROPERTY(TQueryParameters *QueryParams READ QueryParams)
    Q_PROPERTY(QString FilterSql MEMBER FilterSql)
    Q_PROPERTY(QString OrderSql MEMBER OrderSql)
    Q_PROPERTY(bool TextAllowUserDefinedWidths MEMBER TextAllowUserDefinedWidths)

public:
    TExportedObjectInfo();
    ~TExportedObjectInfo() override;

    TExportObjectType ObjType = eotTable;
    /// Table or view name, optionally "schema.name"; a query's display name.
    QString TableName;
    /// Selected fields; empty means all. Owned.
    TExportFieldList *Fields() const { return m_fields; }
    QString FileName;
    bool DropExistingFile = false;
    QString DestTableName;
    bool DropExistingDestTable = false;
    bool UseMultipleFiles = false;
    int RecordsPerFile = 10000;
    QString ExportDir;
    QStringList QuerySQL;
    /// Owned.
    TQueryParameters *QueryParams() const { return m_queryParams; }
    QString FilterSql;
    QString OrderSql;
    bool TextAllowUserDefinedWidths = false;
    /// The caller's tag for the object it came from; copied by Assign, never stored.
    int SourceObjectId = 0;

    void Assign(const TPersistent *source) override;

private:
    TExportFieldList *m_fields;
    TQueryParameters *m_queryParams;
};

using TExportObjectType = TExportedObjectInfo::TExportObjectType;
inline constexpr TExportObjectType eotTable = TExportedObjectInfo::eotTable;
inline constexpr TExportObjectType eotView = TExportedObjectInfo::eotView;
inline constexpr TExportObjectType eotQuery = TExportedObjectInfo::eotQuery;

/// The project's exported objects.
class TExportObjectList : public TCollection
{
    Q_OBJECT
public:
    explicit TExportObjectList(QObject *parent = nullptr);

    TExportedObjectInfo *Add();
    TExportedObjectInfo *GetItem(int index) const { return ItemAs<TExportedObjectInfo>(index); }
    /// The first object of kind \a type whose TableName equals \a name exactly, or nullptr.
    TExportedObjectInfo *FindObject(const QString &name, TExportObjectType type) const;
};

// ---- Export formats ----

// The format traits below are answered by the writer registry (core/writers/WriterRegistry):
// a code that no area registered has none of them.

/// "CSV" ... "Oracle Export Utility"; empty for any other code.
QString GetExportTypeName(int code);
/// ".csv" ... ".dmp"; empty for any other code.
QString GetExportTypeExt(int code);
/// The code whose name equals \a name without regard to case; 0 when none does.
int GetExportTypeCode(const QString &name);

bool IsExternalToolExportType(int code);
bool ExportTypeTablesOnly(int code);
bool ExportTypeHasFieldSelection(int code);
bool ExportTypeHasPerformanceOptions(int code);
bool ExportTypeHasDestTable(int code);
bool ExportTypeHasFilePerObject(int code);
bool ExportTypeCanSplitFiles(int code);
bool ExportTypeHasSingleFile(int code);
bool ExportTypeCanUseSingleFile(int code);
bool IsBlobExportType(int code);
bool ExportTypeHasDataFormats(int code);
bool ExportTypeHasTypeOptions(int code);

/// Every registered code for every connection kind, except a format registered for one kind
/// only (the dump utilities: 15 only for MySQL, 16 only for Oracle).
bool IsExportTypeAllowed(int code, int connectionKind);
/// Program name of the dump utility: "mysqldump" for 15, "exp" for 16 (Linux names, no
/// ".exe"), empty otherwise.
QString GetExternalToolFileName(int code);

/// Image indexes of the program's object image list; -1 for an unknown kind.
int GetObjectTypeImageIndex(int objectType);
int GetObjectGroupImageIndex(int objectType);
