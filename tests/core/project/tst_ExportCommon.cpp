#include "core/project/ExportCommon.h"

#include <gtest/gtest.h>

TEST(ExportFormats, NamesExtensionsAndCodesRoundTrip)
{
    struct Case { int code; const char *name; const char *ext; };
    const Case cases[] = {
        {1, "CSV", ".csv"}, {2, "Text", ".txt"}, {3, "MS Excel", ".xls"}, {4, "XML", ".xml"},
        {5, "MS Access", ".mdb"}, {6, "DBF", ".dbf"}, {7, "Rich Text Format (RTF)", ".rtf"},
        {8, "MS Word", ".doc"}, {9, "OpenDocument Text", ".odt"},
        {10, "OpenDocument Spreadsheet", ".ods"}, {11, "MS Word 2007", ".docx"},
        {12, "MS Excel 2007", ".xlsx"}, {13, "HTML", ".html"}, {14, "BLOB data to files", ".dat"},
        {15, "mysqldump Backup", ".sql"}, {16, "Oracle Export Utility", ".dmp"},
        {0, "", ""}, {17, "", ""}, {-1, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetExportTypeName(c.code).toStdString(), c.name) << c.code;
        EXPECT_EQ(GetExportTypeExt(c.code).toStdString(), c.ext) << c.code;
        if (c.code >= 1 && c.code <= 16) {
            EXPECT_EQ(GetExportTypeCode(QString::fromLatin1(c.name)), c.code);
            EXPECT_EQ(GetExportTypeCode(QString::fromLatin1(c.name).toUpper()), c.code);
        }
    }
    EXPECT_EQ(GetExportTypeCode(QStringLiteral("ms excel 2007")), 12);
    EXPECT_EQ(GetExportTypeCode(QStringLiteral("Excel")), 0);
    EXPECT_EQ(GetExportTypeCode(QString()), 0);
    EXPECT_EQ(GetExportTypeCode(QStringLiteral("CSV ")), 0);
}

TEST(ExportFormats, TraitsPerCode)
{
    using Trait = bool (*)(int);
    struct Case { const char *name; Trait trait; std::vector<int> trueFor; };
    const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<int> notTools = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const Case cases[] = {
        {"IsExternalToolExportType", IsExternalToolExportType, {15, 16}},
        {"ExportTypeTablesOnly", ExportTypeTablesOnly, {15, 16}},
        {"ExportTypeHasFieldSelection", ExportTypeHasFieldSelection, notTools},
        {"ExportTypeHasPerformanceOptions", ExportTypeHasPerformanceOptions, notTools},
        {"ExportTypeHasDestTable", ExportTypeHasDestTable, {3, 5}},
        {"ExportTypeHasFilePerObject", ExportTypeHasFilePerObject,
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"ExportTypeCanSplitFiles", ExportTypeCanSplitFiles, {1, 2, 3, 4, 7, 10, 12, 13}},
        {"ExportTypeHasSingleFile", ExportTypeHasSingleFile, {5, 15, 16}},
        {"ExportTypeCanUseSingleFile", ExportTypeCanUseSingleFile, {4}},
        {"IsBlobExportType", IsBlobExportType, {14}},
        {"ExportTypeHasDataFormats", ExportTypeHasDataFormats, {1, 2, 4, 7, 8, 9, 10, 11, 12, 13}},
        {"ExportTypeHasTypeOptions", ExportTypeHasTypeOptions, all},
    };
    for (const Case &c : cases) {
        for (int code = 1; code <= 16; ++code) {
            const bool expected = std::find(c.trueFor.begin(), c.trueFor.end(), code)
                != c.trueFor.end();
            EXPECT_EQ(c.trait(code), expected) << c.name << " " << code;
        }
    }
}

TEST(ExportFormats, AllowedPerConnectionKindAndCaptions)
{
    for (int kind = 0; kind <= 6; ++kind) {
        for (int code = 1; code <= 14; ++code)
            EXPECT_TRUE(IsExportTypeAllowed(code, kind)) << code << " " << kind;
        EXPECT_EQ(IsExportTypeAllowed(15, kind), kind == ckMySQL) << kind;
        EXPECT_EQ(IsExportTypeAllowed(16, kind), kind == ckOracle) << kind;
        EXPECT_FALSE(IsExportTypeAllowed(0, kind));
        EXPECT_FALSE(IsExportTypeAllowed(17, kind));
    }
    EXPECT_FALSE(IsExportTypeAllowed(15, ckSQLServer));
    EXPECT_TRUE(IsExportTypeAllowed(16, ckOracle));

    // Without the source-database registry (this program has none) a kind's caption is the
    // name a project stores for it.
    const char *captions[] = {"ODBC", "OLEDB", "ODBCFileDSN", "SQLServer", "MySQL", "Access",
                              "Oracle", "", ""};
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(GetConnectionKindCaption(kind).toStdString(), captions[kind]) << kind;

    EXPECT_EQ(GetExternalToolFileName(15), QStringLiteral("mysqldump"));
    EXPECT_EQ(GetExternalToolFileName(16), QStringLiteral("exp"));
    EXPECT_TRUE(GetExternalToolFileName(1).isEmpty());

    EXPECT_EQ(GetObjectTypeImageIndex(eotTable), 0);
    EXPECT_EQ(GetObjectTypeImageIndex(eotView), 9);
    EXPECT_EQ(GetObjectTypeImageIndex(eotQuery), 11);
    EXPECT_EQ(GetObjectTypeImageIndex(3), -1);
    EXPECT_EQ(GetObjectGroupImageIndex(eotTable), 4);
    EXPECT_EQ(GetObjectGroupImageIndex(eotView), 10);
    EXPECT_EQ(GetObjectGroupImageIndex(eotQuery), 12);
    EXPECT_EQ(GetObjectGroupImageIndex(-1), -1);
}

TEST(ExportedObjects, NewObjectDefaultsAndLookupsAreExact)
{
    TExportObjectList list;
    TExportedObjectInfo *table = list.Add();
    EXPECT_EQ(table->ObjType, eotTable);
    EXPECT_EQ(table->RecordsPerFile, 10000);
    EXPECT_FALSE(table->UseMultipleFiles);
    EXPECT_EQ(table->Fields()->Count(), 0);
    EXPECT_EQ(table->QueryParams()->Count(), 0);
    table->TableName = QStringLiteral("dbo.Orders");
    TExportedObjectInfo *view = list.Add();
    view->ObjType = eotView;
    view->TableName = QStringLiteral("dbo.Orders");

    EXPECT_EQ(list.FindObject(QStringLiteral("dbo.Orders"), eotView), view);
    EXPECT_EQ(list.FindObject(QStringLiteral("dbo.Orders"), eotTable), table);
    EXPECT_EQ(list.FindObject(QStringLiteral("dbo.orders"), eotTable), nullptr);
    EXPECT_EQ(list.FindObject(QStringLiteral("dbo.Orders"), eotQuery), nullptr);

    table->Fields()->Add()->FieldName = QStringLiteral("Id");
    table->Fields()->Add()->FieldName = QStringLiteral("Name");
    EXPECT_EQ(table->Fields()->FindField(QStringLiteral("ID")), nullptr);
    EXPECT_EQ(table->Fields()->FindField(QStringLiteral("Name")), table->Fields()->GetItem(1));
}

TEST(ExportedObjects, AssignCopiesEveryValueAndTheTag)
{
    TExportObjectList list;
    TExportedObjectInfo *src = list.Add();
    src->SourceObjectId = 42;
    src->ObjType = eotQuery;
    src->TableName = QStringLiteral("Query 1");
    TExportFieldItem *field = src->Fields()->Add();
    field->FieldName = QStringLiteral("Total");
    field->Exported = true;
    field->TextStart = 3;
    field->TextWidth = 12;
    src->FileName = QStringLiteral("q.csv");
    src->DropExistingFile = true;
    src->DestTableName = QStringLiteral("Sheet 1");
    src->DropExistingDestTable = true;
    src->UseMultipleFiles = true;
    src->RecordsPerFile = 250;
    src->ExportDir = QStringLiteral("/tmp/blobs");
    src->QuerySQL = {QStringLiteral("SELECT *"), QStringLiteral("FROM t WHERE id = :id")};
    TQueryParameter *param = src->QueryParams()->Add();
    param->Name = QStringLiteral("id");
    param->DataType = ftLargeint;
    param->Value = QStringLiteral("9007199254740993");
    src->FilterSql = QStringLiteral("a > 1");
    src->OrderSql = QStringLiteral("b DESC");
    src->TextAllowUserDefinedWidths = true;

    TExportedObjectInfo *dst = list.Add();
    dst->Fields()->Add();   // replaced, not appended to
    dst->Assign(src);
    EXPECT_EQ(dst->SourceObjectId, 42);
    EXPECT_EQ(dst->ObjType, eotQuery);
    EXPECT_EQ(dst->TableName, src->TableName);
    ASSERT_EQ(dst->Fields()->Count(), 1);
    EXPECT_EQ(dst->Fields()->GetItem(0)->FieldName, QStringLiteral("Total"));
    EXPECT_TRUE(dst->Fields()->GetItem(0)->Exported);
    EXPECT_EQ(dst->Fields()->GetItem(0)->TextStart, 3);
    EXPECT_EQ(dst->Fields()->GetItem(0)->TextWidth, 12);
    EXPECT_NE(dst->Fields()->GetItem(0), field);
    EXPECT_EQ(dst->FileName, src->FileName);
    EXPECT_TRUE(dst->DropExistingFile);
    EXPECT_EQ(dst->DestTableName, src->DestTableName);
    EXPECT_TRUE(dst->DropExistingDestTable);
    EXPECT_TRUE(dst->UseMultipleFiles);
    EXPECT_EQ(dst->RecordsPerFile, 250);
    EXPECT_EQ(dst->ExportDir, src->ExportDir);
    EXPECT_EQ(dst->QuerySQL, src->QuerySQL);
    ASSERT_EQ(dst->QueryParams()->Count(), 1);
    EXPECT_EQ(dst->QueryParams()->GetItem(0)->DataType, ftLargeint);
    EXPECT_EQ(dst->QueryParams()->GetItem(0)->Value, param->Value);
    EXPECT_EQ(dst->FilterSql, src->FilterSql);
    EXPECT_EQ(dst->OrderSql, src->OrderSql);
    EXPECT_TRUE(dst->TextAllowUserDefinedWidths);

    TExportFieldList fields;
    EXPECT_THROW(fields.Add()->Assign(src), EConvertError);
}
