/*
 * Keeps the lists of objects and fields to export, and answers questions about export formats by
 * their integer code. The lists are typed layers over TCollection: the constructor names the item
 * class, Add creates such an item and the Find methods scan in list order. The format functions
 * hold no table of their own; each looks the code up in the writer registry on every call, so a
 * format's abilities are changed there. An unknown code gives an empty name and extension.
 */
#include "core/project/ExportCommon.h"

// ---- Exported objects ----

TExportFieldItem::TExportFieldItem() = default;

TExportFieldList::TExportFieldList(QObject *parent)
    : TCollection(ItemClass<TExportFieldItem>(), parent)
{
}

TExportFieldItem *TExportFieldList::Add()
{
    // The cast relies on the item class handed to TCollection in the constructor; change the two
    // together.
    return static_cast<TExportFieldItem *>(TCollection::Add());
}

TExportFieldItem *TExportFieldList::FindField(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        // The comparison is exact, including case; with duplicate names the first item wins.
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
    TCollectionItem::Assign(source);
    // SourceObjectId is taken over only from another TExportedObjectInfo; a source of a different
    // class does not supply one.
    if (const auto *other = qobject_cast<const TExportedObjectInfo *>(source))
        SourceObjectId = other->SourceObjectId;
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
        // Type and name must both match, so a table and a view of the same name stay separate
        // entries.
        if (object->ObjType == type && object->TableName == name)
            return object;
    }
    return nullptr;
}

// ---- Export formats: answered by the writer registry ----

QString GetExportTypeName(int code)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    return format ? format->Name : QString();
}

QString GetExportTypeExt(int code)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    return format ? format->Ext : QString();
}

int GetExportTypeCode(const QString &name)
{
    const TExportFormatInfo *format = FindExportFormatByName(name);
    // An unknown name gives 0.
    return format ? format->Code : 0;
}

bool IsExternalToolExportType(int code)
{
    return ExportFormatHas(code, effExternalTool);
}

bool ExportTypeTablesOnly(int code)
{
    return IsExternalToolExportType(code);
}

bool ExportTypeHasFieldSelection(int code)
{
    // The lookup comes first because the negated test alone could let an unknown code through.
    return FindExportFormat(code) && !IsExternalToolExportType(code);
}

bool ExportTypeHasPerformanceOptions(int code)
{
    return FindExportFormat(code) && !IsExternalToolExportType(code);
}

bool ExportTypeHasDestTable(int code)
{
    return ExportFormatHas(code, effDestTable);
}

bool ExportTypeHasFilePerObject(int code)
{
    return ExportFormatHas(code, effFilePerObject);
}

bool ExportTypeCanSplitFiles(int code)
{
    return ExportFormatHas(code, effSplitFiles);
}

bool ExportTypeHasSingleFile(int code)
{
    return ExportFormatHas(code, effSingleFile);
}

bool ExportTypeCanUseSingleFile(int code)
{
    return ExportFormatHas(code, effCanUseSingleFile);
}

bool IsBlobExportType(int code)
{
    return ExportFormatHas(code, effBlobFiles);
}

bool ExportTypeHasDataFormats(int code)
{
    return ExportFormatHas(code, effDataFormats);
}

bool ExportTypeHasTypeOptions(int code)
{
    return FindExportFormat(code) != nullptr;
}

bool IsExportTypeAllowed(int code, int connectionKind)
{
    const TExportFormatInfo *format = FindExportFormat(code);
    // A negative OnlyConnectionKind means no restriction: -1 accepts every connectionKind, while 2
    // accepts only 2. An unknown code is refused.
    return format
           && (format->OnlyConnectionKind < 0 || format->OnlyConnectionKind == connectionKind);
}

QString GetExternalToolFileName(int code)
{
    return ExportFormatToolProgram(code);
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
        // No image for other types.
        return -1;
    }
}

// Group images differ from those of single objects: a table has 0, its group 4.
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
