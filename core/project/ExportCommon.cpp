#include "core/project/ExportCommon.h"

namespace {

struct FormatInfo
{
    const char *name;
    const char *ext;
};

// Indexed by code - 1.
constexpr FormatInfo kFormats[ExportTypeCount] = {
    {"CSV", ".csv"},
    {"Text", ".txt"},
    {"MS Excel", ".xls"},
    {"XML", ".xml"},
    {"MS Access", ".mdb"},
    {"DBF", ".dbf"},
    {"Rich Text Format (RTF)", ".rtf"},
    {"MS Word", ".doc"},
    {"OpenDocument Text", ".odt"},
    {"OpenDocument Spreadsheet", ".ods"},
    {"MS Word 2007", ".docx"},
    {"MS Excel 2007", ".xlsx"},
    {"HTML", ".html"},
    {"BLOB data to files", ".dat"},
    {"mysqldump Backup", ".sql"},
    {"Oracle Export Utility", ".dmp"},
};

bool IsKnownCode(int code)
{
    return code >= 1 && code <= ExportTypeCount;
}

bool InRange(int code, int first, int last)
{
    return code >= first && code <= last;
}

} // namespace

// ---- Exported objects ----

TExportFieldItem::TExportFieldItem() = default;

void TExportFieldItem::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TExportFieldItem *>(source)) {
        FieldName = other->FieldName;
        Exported = other->Exported;
        TextStart = other->TextStart;
        TextWidth = other->TextWidth;
        return;
    }
    TCollectionItem::Assign(source);
}

TExportFieldList::TExportFieldList(QObject *parent)
    : TCollection(ItemClass<TExportFieldItem>(), parent)
{
}

TExportFieldItem *TExportFieldList::Add()
{
    return static_cast<TExportFieldItem *>(TCollection::Add());
}

TExportFieldItem *TExportFieldList::FindField(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->FieldName == name)
            return GetItem(i);
    }
    return nullptr;
}

TExportedObjectInfo::TExportedObjectInfo()
    : m_fields(new TExportFieldList(this)), m_queryParams(new TQueryParameters(this))
{
}

TExportedObjectInfo::~TExportedObjectInfo() = default;

void TExportedObjectInfo::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TExportedObjectInfo *>(source)) {
        SourceObjectId = other->SourceObjectId;
        ObjType = other->ObjType;
        TableName = other->TableName;
        m_fields->Assign(other->m_fields);
        FileName = other->FileName;
        DropExistingFile = other->DropExistingFile;
        DestTableName = other->DestTableName;
        DropExistingDestTable = other->DropExistingDestTable;
        UseMultipleFiles = other->UseMultipleFiles;
        RecordsPerFile = other->RecordsPerFile;
        ExportDir = other->ExportDir;
        QuerySQL = other->QuerySQL;
        m_queryParams->Assign(other->m_queryParams);
        FilterSql = other->FilterSql;
        OrderSql = other->OrderSql;
        TextAllowUserDefinedWidths = other->TextAllowUserDefinedWidths;
        return;
    }
    TCollectionItem::Assign(source);
}

TExportObjectList::TExportObjectList(QObject *parent)
    : TCollection(ItemClass<TExportedObjectInfo>(), parent)
{
}

TExportedObjectInfo *TExportObjectList::Add()
{
    return static_cast<TExportedObjectInfo *>(TCollection::Add());
}

TExportedObjectInfo *TExportObjectList::FindObject(const QString &name,
                                                   TExportObjectType type) const
{
    for (int i = 0; i < Count(); ++i) {
        TExportedObjectInfo *object = GetItem(i);
        if (object->ObjType == type && object->TableName == name)
            return object;
    }
    return nullptr;
}

// ---- Export formats ----

QString GetExportTypeName(int code)
{
    return IsKnownCode(code) ? QString::fromLatin1(kFormats[code - 1].name) : QString();
}

QString GetExportTypeExt(int code)
{
    return IsKnownCode(code) ? QString::fromLatin1(kFormats[code - 1].ext) : QString();
}

int GetExportTypeCode(const QString &name)
{
    for (int code = 1; code <= ExportTypeCount; ++code) {
        if (QString::compare(GetExportTypeName(code), name, Qt::CaseInsensitive) == 0)
            return code;
    }
    return 0;
}

bool IsExternalToolExportType(int code)
{
    return code == etMySQLDump || code == etOraExport;
}

bool ExportTypeTablesOnly(int code)
{
    return IsExternalToolExportType(code);
}

bool ExportTypeHasFieldSelection(int code)
{
    return !IsExternalToolExportType(code);
}

bool ExportTypeHasPerformanceOptions(int code)
{
    return !IsExternalToolExportType(code);
}

bool ExportTypeHasDestTable(int code)
{
    return code == etExcel || code == etAccess;
}

bool ExportTypeHasFilePerObject(int code)
{
    return InRange(code, etCSV, etXML) || InRange(code, etDBF, etHTML);
}

bool ExportTypeCanSplitFiles(int code)
{
    return InRange(code, etCSV, etXML) || code == etRTF || code == etHTML;
}

bool ExportTypeHasSingleFile(int code)
{
    return code == etAccess || IsExternalToolExportType(code);
}

bool ExportTypeCanUseSingleFile(int code)
{
    return code == etXML;
}

bool IsBlobExportType(int code)
{
    return code == etBlob;
}

bool ExportTypeHasDataFormats(int code)
{
    switch (code) {
    case etExcel:
    case etAccess:
    case etDBF:
    case etBlob:
    case etMySQLDump:
    case etOraExport:
        return false;
    default:
        return true;
    }
}

bool ExportTypeHasTypeOptions(int)
{
    return true;
}

bool IsExportTypeAllowed(int code, int connectionKind)
{
    if (InRange(code, etCSV, etBlob))
        return true;
    if (code == etMySQLDump)
        return connectionKind == ckMySQL;
    if (code == etOraExport)
        return connectionKind == ckOracle;
    return false;
}

QString GetExternalToolFileName(int code)
{
    if (code == etMySQLDump)
        return QStringLiteral("mysqldump");
    if (code == etOraExport)
        return QStringLiteral("exp");
    return QString();
}

QString GetConnectionKindCaption(int kind)
{
    switch (kind) {
    case ckODBC:
    case ckODBCFileDSN:
        return QStringLiteral("ODBC Driver");
    case ckOleDb:
        return QStringLiteral("OLE DB Provider");
    case ckSQLServer:
        return QStringLiteral("SQL Server");
    case ckMySQL:
        return QStringLiteral("MySQL");
    case ckAccess:
        return QStringLiteral("MS Access");
    case ckOracle:
        return QStringLiteral("Oracle");
    default:
        return QString();
    }
}

int GetObjectTypeImageIndex(int objectType)
{
    switch (objectType) {
    case eotTable:
        return 0;
    case eotView:
        return 9;
    case eotQuery:
        return 11;
    default:
        return -1;
    }
}

int GetObjectGroupImageIndex(int objectType)
{
    switch (objectType) {
    case eotTable:
        return 4;
    case eotView:
        return 10;
    case eotQuery:
        return 12;
    default:
        return -1;
    }
}
