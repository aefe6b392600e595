#include "ProjectTestSupport.h"

#include "core/project/CryptFunx.h"
#include "core/project/ProjectClasses.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/writers/CSVDataWriter.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/TestSupport.h"
#include "core/writers/MySQLDumpExport.h"
#include "core/writers/OraExport.h"
#include "core/writers/RtfExport.h"
#include "writers/dbf/DBFDataWriter.h"
#include "writers/office/OfficeExport.h"
#include "writers/xls/ExcelDataWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace projecttest;

namespace {

const QString kPassword = QStringLiteral("Pw-db;}{<&>\u00e9");
const QString kSSHPassword = QStringLiteral("ssh pass \"quoted\"");

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

void WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void ExpectXmllintAccepts(const QString &fileName)
{
    const testsupport::ProcessResult r =
        testsupport::Run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), fileName});
    EXPECT_EQ(r.ExitCode, 0) << fileName.toStdString() << ": " << r.Err.toStdString();
}

/// A project with every connection value, both passwords (the database one in plain form as
/// a user might type it into the file, the SSH one through the coding), and two objects of
/// each kind, one query with parameters of several types.
void FillProject(TProjectInfo &project, int code)
{
    TDatabaseConnectionInfo *c = project.DatabaseConnection();
    c->SetConnectionKind(ckMySQL);
    c->DBName = QStringLiteral("sales & <co>");
    c->ConnectTimeout = 15;
    c->CommandTimeout = 120;
    c->Login = QStringLiteral("exporter");
    c->Password = kPassword;
    c->UseSpecAuth = true;
    c->Host = QStringLiteral("127.0.0.1");
    c->Port = QStringLiteral("3306");
    c->ConnectAs = QStringLiteral("SYSDBA");
    c->SSHEnable = true;
    c->SSHHost = QStringLiteral("gate.example");
    c->SSHPort = QStringLiteral("2222");
    c->SSHLogin = QStringLiteral("tunnel");
    c->SetPlainSSHPassword(kSSHPassword);
    c->SSHPrivateKey = QStringLiteral("/home/u/.ssh/id_ed25519");
    c->SSHKeyAuth = true;

    const TExportObjectType kinds[] = {eotTable, eotTable, eotView, eotView, eotQuery, eotQuery};
    int n = 0;
    for (TExportObjectType kind : kinds) {
        TExportedObjectInfo *o = project.ExportTables()->Add();
        o->ObjType = kind;
        o->TableName = QStringLiteral("schema.obj%1").arg(n);
        o->FileName = QStringLiteral("out %1.dat").arg(n);
        o->DropExistingFile = n % 2;
        o->DestTableName = QStringLiteral("Dest%1").arg(n);
        o->DropExistingDestTable = !(n % 2);
        o->UseMultipleFiles = true;
        o->RecordsPerFile = 100 + n;
        o->ExportDir = QStringLiteral("/tmp/export %1").arg(n);
        o->FilterSql = QStringLiteral("price > 10 AND name <> 'a&b'");
        o->OrderSql = QStringLiteral("id DESC");
        o->TextAllowUserDefinedWidths = true;
        for (int f = 0; f < 2; ++f) {
            TExportFieldItem *field = o->Fields()->Add();
            field->FieldName = QStringLiteral("field %1").arg(f);
            field->Exported = f == 0;
            field->TextStart = f * 10;
            field->TextWidth = 10;
        }
        if (kind == eotQuery) {
            o->QuerySQL = {QStringLiteral("SELECT * FROM orders"),
                           QStringLiteral("WHERE id > :id AND day < :day")};
            TQueryParameter *id = o->QueryParams()->Add();
            id->Name = QStringLiteral("id");
            id->DataType = ftLargeint;
            id->Value = QStringLiteral("9007199254740993");
            TQueryParameter *day = o->QueryParams()->Add();
            day->Name = QStringLiteral("day");
            day->DataType = ftDate;
            day->Value = QStringLiteral("2024-03-01");
            o->QueryParams()->Add()->Name = QStringLiteral("nothing");
        }
        ++n;
    }

    project.SetExportTypeCode(code);
    project.RecreateExportOptions();
    if (project.ExportOptions())
        FillNonDefault(project.ExportOptions(), code);
    TPerformanceOptions *perf = project.PerformanceOptions();
    perf->UseTransaction = true;
    perf->IsolationLevel = QStringLiteral("ReadCommitted");
    perf->ForwardCursor = true;
    perf->UseMultipleThreads = true;
    perf->ThreadCount = 4;
    perf->UseExportTimeout = true;
    perf->ExportTimeout = 15;
    project.ExportDir = QStringLiteral("/tmp/out");
    project.ExportFile = QStringLiteral("/tmp/out/all.xml");
    project.DeleteExistingExportFiles = true;
    project.AddDateToFilenames = true;
    project.FilenameDateTemplate = QStringLiteral("{file_name}_yyyymmdd{file_ext}");
    project.UseSingleExportFile = true;
    project.DropExistingExportTables = true;
    project.BlobFileTemplate = QStringLiteral("%TABLE%_%FIELD%_%RECNO%.bin");
}

class ProjectFile : public ::testing::Test
{
protected:
    TKeyFileScope keys;
    QString FilePath(const QString &name) const { return keys.Dir() + QLatin1Char('/') + name; }
};

} // namespace

TEST_F(ProjectFile, NewProjectDefaultsAndValidity)
{
    TProjectInfo project;
    EXPECT_EQ(project.PerformanceOptions()->ExportTimeout, 60);
    EXPECT_FALSE(project.PerformanceOptions()->UseExportTimeout);
    EXPECT_EQ(project.ExportTables()->Count(), 0);
    EXPECT_EQ(project.ExportOptions(), nullptr);
    EXPECT_EQ(project.GetExportTypeCode(), 0);
    EXPECT_FALSE(project.IsValid());
    project.DatabaseConnection()->DBName = QStringLiteral("db");
    EXPECT_TRUE(project.IsValid());
}

// A single-file format's project without a usable file is refused by the runs, but an editor
// (the wizard, where the file is chosen) may open it; a project without a database is refused
// by both.
TEST_F(ProjectFile, AMissingSingleFileIsRefusedByRunsOnly)
{
    for (const exporttest::TSingleFileTarget &target : exporttest::BadSingleFileTargets()) {
        SCOPED_TRACE(target.Label);
        TProjectInfo project;
        project.DatabaseConnection()->SetConnectionKind(0);
        project.DatabaseConnection()->DBName = QStringLiteral("db");
        project.SetExportTypeCode(etAccess);
        project.ExportFile = target.Name();
        EXPECT_FALSE(project.IsValid());
        EXPECT_EQ(project.ProblemText(),
                  exporttest::SingleFileTargetProblem(target, GetExportTypeName(etAccess)));
        EXPECT_TRUE(project.IsValidForEditing());
        EXPECT_EQ(project.EditingProblemText(), QString());
        project.DatabaseConnection()->DBName.clear();
        EXPECT_FALSE(project.IsValidForEditing());
        EXPECT_FALSE(project.EditingProblemText().isEmpty());
    }
}

TEST_F(ProjectFile, ConnectionTypeTexts)
{
    struct Case { const char *text; int kind; };
    const Case cases[] = {
        {"ODBC", 0}, {"odbc", 0}, {"OleDB", 1}, {"OLEDB", 1}, {"ODBCFileDSN", 2},
        {"SQLServer", 3}, {"MySQL", 4}, {"mysql", 4}, {"Access", 5}, {"oracle", 6},
        {"Firebird", 1}, {"", 1}, {"ODBC ", 1},
    };
    TDatabaseConnectionInfo c;
    for (const Case &k : cases) {
        c.ConnectionType = QString::fromLatin1(k.text);
        EXPECT_EQ(c.GetConnectionKind(), k.kind) << k.text;
    }
    const char *written[] = {"ODBC", "OLEDB", "ODBCFileDSN", "SQLServer", "MySQL", "Access",
                             "Oracle"};
    for (int kind = 0; kind < 7; ++kind) {
        c.SetConnectionKind(kind);
        EXPECT_EQ(c.ConnectionType.toStdString(), written[kind]);
        EXPECT_EQ(c.GetConnectionKind(), kind);
    }
    c.SetConnectionKind(9);
    EXPECT_EQ(c.ConnectionType, QStringLiteral("Oracle"));
}

TEST_F(ProjectFile, RecreateExportOptionsFollowsTheFormatWithItsCapabilities)
{
    struct Case { int code; const char *cls; bool file, multi, caption, text; };
    const Case cases[] = {
        {1, "TCSVWriterProperties", true, true, false, true},
        {2, "TTextFileWriterProperties", true, true, false, true},
        {3, "TExcelWriterProperties", true, true, true, false},
        {4, "TXMLWriterProperties", true, true, false, false},
        {5, "TAccessWriterProperties", true, false, false, false},
        {6, "TDBFWriterProperties", true, false, false, false},
        {7, "TRtfWriterProperties", true, true, true, false},
        {8, "TRtfWriterProperties", true, true, true, false},
        {9, "TOfficeWriterProperties", true, false, true, false},
        // The spreadsheets (ODS, XLSX) split objects over files: a sheet holds 1,048,576 rows.
        {10, "TOfficeSheetWriterProperties", true, true, true, false},
        {11, "TOfficeWriterProperties", true, false, true, false},
        {12, "TOfficeSheetWriterProperties", true, true, true, false},
        {13, "THtmlWriterProperties", true, true, true, false},
        {14, "TBlob2FileWriterProperties", false, false, false, false},
        {15, "TMySQLDumpOptions", false, false, false, false},
        {16, "TOraExportOptions", false, false, false, false},
    };
    TProjectInfo project;
    for (const Case &c : cases) {
        project.SetExportTypeCode(c.code);
        TDataWriterProperties *before = project.ExportOptions();
        EXPECT_EQ(project.ExportOptions(), before) << "setting the type keeps the options";
        project.RecreateExportOptions();
        TDataWriterProperties *options = project.ExportOptions();
        ASSERT_NE(options, nullptr) << c.code;
        EXPECT_EQ(options->ClassName().toStdString(), c.cls);
        EXPECT_EQ(Supports<IFileWritable>(options) != nullptr, c.file) << c.cls;
        EXPECT_EQ(Supports<IMultipleFileWritable>(options) != nullptr, c.multi) << c.cls;
        EXPECT_EQ(Supports<ICaptionWritable>(options) != nullptr, c.caption) << c.cls;
        EXPECT_EQ(Supports<ITextWritable>(options) != nullptr, c.text) << c.cls;
    }
    project.ExportType = QStringLiteral("Excel");
    project.RecreateExportOptions();
    EXPECT_EQ(project.ExportOptions(), nullptr);
}

TEST_F(ProjectFile, FormatDefaults)
{
    struct Case { int code; const char *path; QVariant expected; };
    const Case cases[] = {
        {1, "TextProp.QuoteText", true},
        {1, "ColumnDelimiter", QStringLiteral(",")},
        {2, "TextProp.QuoteText", false},
        {2, "ColumnSpacing", 1},
        {2, "RowDelimiter", QStringLiteral("\r\n")},
        {3, "Font.FontName", QStringLiteral("MS Sans Serif")},
        {3, "Font.FontSize", 10},
        {3, "CaptionProp.WriteCaptions", false},
        {3, "ExcelFormats.IntegerFormat", QString()},
        {4, "CenerateXsd", false},
        {6, "DBFVersion", QStringLiteral("fvxBase3")},
        {7, "PageProp.PageSize", QStringLiteral("psA4")},
        {7, "PageProp.LeftMargin", 30},
        {7, "PageProp.RightMargin", 15},
        {7, "Font.Size", 12},
        {7, "BgCaptionColor", 0xA4A0A0},
        {9, "CaptionProp.WriteCaptions", true},
        {9, "DataStyle.Font.Name", QStringLiteral("Arial")},
        {9, "DataStyle.Font.Size", 12},
        {9, "DataStyle.BackgroundColor", 0xFFFFFF},
        {9, "CaptionStyle.BackgroundColor", 8421504},
        {9, "CaptionStyle.Font.Style", QStringLiteral("fsBold")},
        {13, "Font.Size", 12},
        {13, "BgColor", 0xFFFFFF},
        {13, "DataFormats.NullValue", QStringLiteral("null")},
        {15, "DumpType", QStringLiteral("dumpStructureAndData")},
        {16, "Comapress", true},
        {16, "Feedback", 100},
        {16, "FileSize", 2048},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TDataWriterProperties> options(CreateExportOptions(c.code));
        const QVariant got = ValueAt(options.get(), QString::fromLatin1(c.path));
        ASSERT_TRUE(got.isValid()) << c.code << " " << c.path;
        EXPECT_EQ(got.toString(), c.expected.toString()) << c.code << " " << c.path;
    }
}

TEST_F(ProjectFile, AssignCopiesEveryStoredOptionOfEveryFormat)
{
    ASSERT_GE(ExportFormats().size(), 16u);
    for (const TExportFormatInfo *format : ExportFormats()) {
        const int code = format->Code;
        std::unique_ptr<TDataWriterProperties> source(CreateExportOptions(code));
        std::unique_ptr<TDataWriterProperties> target(CreateExportOptions(code));
        const QByteArray fresh = StorageText(target.get());
        FillNonDefault(source.get(), code);
        const QByteArray filled = StorageText(source.get());
        if (code != etAccess) {   // its values are set per object, none is stored
            ASSERT_NE(filled, fresh) << code;
        }
        target->Assign(source.get());
        EXPECT_EQ(StorageText(target.get()).toStdString(), filled.toStdString()) << code;
    }

    TExcelWriterProperties excel;
    excel.SheetName = QStringLiteral("Orders");
    excel.OverwriteSheet = true;
    TExcelWriterProperties excelCopy;
    excelCopy.Assign(&excel);
    EXPECT_EQ(excelCopy.SheetName, QStringLiteral("Orders"));
    EXPECT_TRUE(excelCopy.OverwriteSheet);

    // Across formats only the shared part travels.
    TCSVWriterProperties csv;
    csv.DataFormats()->NullValue = QStringLiteral("NIL");
    Supports<IFileWritable>(&csv)->SetFileName(QStringLiteral("/tmp/a.csv"));
    excelCopy.Assign(&csv);
    EXPECT_EQ(excelCopy.DataFormats()->NullValue, QStringLiteral("NIL"));
    EXPECT_EQ(Supports<IFileWritable>(&excelCopy)->GetFileName(), QStringLiteral("/tmp/a.csv"));
    EXPECT_EQ(excelCopy.SheetName, QStringLiteral("Orders"));
}

TEST_F(ProjectFile, EveryFormatSavesLoadsAndSavesAgainToTheSameBytes)
{
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(GetExportTypeName(code).toStdString());
        const QString first = FilePath(QStringLiteral("p%1 first.xml").arg(code));
        const QString second = FilePath(QStringLiteral("p%1 second.xml").arg(code));
        TProjectInfo project;
        FillProject(project, code);
        project.SaveToFile(first);

        TProjectInfo loaded;
        loaded.LoadFromFile(first);
        ASSERT_NE(loaded.ExportOptions(), nullptr);
        EXPECT_EQ(loaded.ExportOptions()->ClassName(), project.ExportOptions()->ClassName());
        EXPECT_EQ(StorageText(loaded.ExportOptions()), StorageText(project.ExportOptions()));
        EXPECT_EQ(loaded.ExportTables()->Count(), 6);
        EXPECT_EQ(loaded.DatabaseConnection()->PlainPassword(), kPassword);
        EXPECT_EQ(loaded.DatabaseConnection()->PlainSSHPassword(), kSSHPassword);
        loaded.SaveToFile(second);

        const QByteArray bytes = ReadAll(first);
        EXPECT_EQ(ReadAll(second).toStdString(), bytes.toStdString());
        ExpectXmllintAccepts(first);
        // XML keeps its value formats out of the file although the format uses them.
        EXPECT_EQ(bytes.contains("<DataFormats>"),
                  ExportTypeHasDataFormats(code) && code != etXML);
        EXPECT_FALSE(bytes.contains(kPassword.toUtf8()));
        EXPECT_FALSE(bytes.contains("Pw-db"));
        EXPECT_FALSE(bytes.contains("ssh pass"));
        // The objects' keys come in the project's order and as the options' class names them.
        EXPECT_LT(bytes.indexOf("<ExportOptions>"), bytes.indexOf("<ExportType>"));
    }
}

TEST_F(ProjectFile, HandWrittenProjectLoadsEveryValue)
{
    // Keys as the system lays them out: ExportOptions before ExportType, collections as
    // item0.., booleans True/False, the database password in the coded form.
    const QString coded =
        QStringLiteral("ciphertext1_") + XXEncode(QByteArrayLiteral("s3cret"));
    const QByteArray text = QStringLiteral(
        "<?xml version=\"1.0\" standalone =\"yes\"?>\r\n"
        "<Root>\r\n"
        "  <ApplicationInfo>\r\n"
        "    <Name>Exporter</Name>\r\n"
        "    <Version>3.5  (build 7 from 1/2/2009)</Version>\r\n"
        "  </ApplicationInfo>\r\n"
        "  <DatabaseConnection>\r\n"
        "    <ConnectionType>SQLServer</ConnectionType>\r\n"
        "    <DBName>Northwind</DBName>\r\n"
        "    <ConnectTimeout>15</ConnectTimeout>\r\n"
        "    <CommandTimeout>30</CommandTimeout>\r\n"
        "    <Login>sa</Login>\r\n"
        "    <Password>%1</Password>\r\n"
        "    <UseSpecAuth>True</UseSpecAuth>\r\n"
        "    <Host>db1</Host>\r\n"
        "    <Port>1433</Port>\r\n"
        "    <ConnectAs>Normal</ConnectAs>\r\n"
        "    <SSHEnable>False</SSHEnable>\r\n"
        "    <SSHHost></SSHHost>\r\n"
        "    <SSHPort>22</SSHPort>\r\n"
        "    <SSHLogin></SSHLogin>\r\n"
        "    <SSHPassword>plain-ssh</SSHPassword>\r\n"
        "    <SSHPrivateKey></SSHPrivateKey>\r\n"
        "    <SSHKeyAuth>False</SSHKeyAuth>\r\n"
        "  </DatabaseConnection>\r\n"
        "  <ExportTables>\r\n"
        "    <item0>\r\n"
        "      <ObjType>eotTable</ObjType>\r\n"
        "      <TableName>dbo.Orders</TableName>\r\n"
        "      <Fields>\r\n"
        "        <item0>\r\n"
        "          <FieldName>OrderID</FieldName>\r\n"
        "          <Exported>True</Exported>\r\n"
        "          <TextStart>0</TextStart>\r\n"
        "          <TextWidth>8</TextWidth>\r\n"
        "        </item0>\r\n"
        "        <item1>\r\n"
        "          <FieldName>Ship Name</FieldName>\r\n"
        "          <Exported>False</Exported>\r\n"
        "          <TextStart>8</TextStart>\r\n"
        "          <TextWidth>40</TextWidth>\r\n"
        "        </item1>\r\n"
        "      </Fields>\r\n"
        "      <FileName>orders.csv</FileName>\r\n"
        "      <DropExistingFile>True</DropExistingFile>\r\n"
        "      <DestTableName></DestTableName>\r\n"
        "      <DropExistingDestTable>False</DropExistingDestTable>\r\n"
        "      <UseMultipleFiles>True</UseMultipleFiles>\r\n"
        "      <RecordsPerFile>5000</RecordsPerFile>\r\n"
        "      <ExportDir></ExportDir>\r\n"
        "      <QuerySQL>\r\n"
        "      </QuerySQL>\r\n"
        "      <QueryParams>\r\n"
        "      </QueryParams>\r\n"
        "      <FilterSql>Freight &gt; 10 AND ShipCountry = 'A&amp;B'</FilterSql>\r\n"
        "      <OrderSql>OrderID</OrderSql>\r\n"
        "      <TextAllowUserDefinedWidths>True</TextAllowUserDefinedWidths>\r\n"
        "    </item0>\r\n"
        "    <item1>\r\n"
        "      <ObjType>eotView</ObjType>\r\n"
        "      <TableName>Invoices</TableName>\r\n"
        "      <RecordsPerFile>10000</RecordsPerFile>\r\n"
        "    </item1>\r\n"
        "    <item2>\r\n"
        "      <ObjType>eotQuery</ObjType>\r\n"
        "      <TableName>Big orders</TableName>\r\n"
        "      <QuerySQL>\r\n"
        "        <item0>SELECT * FROM Orders</item0>\r\n"
        "        <item1>WHERE Freight &gt; :minFreight AND OrderID &gt; :fromId</item1>\r\n"
        "      </QuerySQL>\r\n"
        "      <QueryParams>\r\n"
        "        <item0>\r\n"
        "          <DataType>ftFloat</DataType>\r\n"
        "          <Name>minFreight</Name>\r\n"
        "          <Value>99.5</Value>\r\n"
        "        </item0>\r\n"
        "        <item1>\r\n"
        "          <DataType>ftLargeint</DataType>\r\n"
        "          <Name>fromId</Name>\r\n"
        "          <Value>9007199254740993</Value>\r\n"
        "        </item1>\r\n"
        "      </QueryParams>\r\n"
        "    </item2>\r\n"
        "  </ExportTables>\r\n"
        "  <ExportOptions>\r\n"
        "    <DataFormats>\r\n"
        "      <DecimalSeparator>44</DecimalSeparator>\r\n"
        "      <DateFormat>dd.mm.yyyy</DateFormat>\r\n"
        "      <NullValue></NullValue>\r\n"
        "      <BooleanTrue>yes</BooleanTrue>\r\n"
        "    </DataFormats>\r\n"
        "    <TextProp>\r\n"
        "      <WriteCaptions>True</WriteCaptions>\r\n"
        "      <QuoteText>False</QuoteText>\r\n"
        "      <QuoteChar>39</QuoteChar>\r\n"
        "    </TextProp>\r\n"
        "    <ColumnDelimiter>;</ColumnDelimiter>\r\n"
        "    <RowDelimiter>\n</RowDelimiter>\r\n"
        "  </ExportOptions>\r\n"
        "  <PerformanceOptions>\r\n"
        "    <UseTransaction>True</UseTransaction>\r\n"
        "    <IsolationLevel>Serializable</IsolationLevel>\r\n"
        "    <ForwardCursor>True</ForwardCursor>\r\n"
        "    <UseMultipleThreads>True</UseMultipleThreads>\r\n"
        "    <ThreadCount>3</ThreadCount>\r\n"
        "    <UseExportTimeout>True</UseExportTimeout>\r\n"
        "    <ExportTimeout>5</ExportTimeout>\r\n"
        "  </PerformanceOptions>\r\n"
        "  <ExportType>csv</ExportType>\r\n"
        "  <ExportDir>/data/out</ExportDir>\r\n"
        "  <ExportFile></ExportFile>\r\n"
        "  <DeleteExistingExportFiles>True</DeleteExistingExportFiles>\r\n"
        "  <AddDateToFilenames>True</AddDateToFilenames>\r\n"
        "  <FilenameDateTemplate>{file_name}_yyyy{file_ext}</FilenameDateTemplate>\r\n"
        "  <UseSingleExportFile>False</UseSingleExportFile>\r\n"
        "  <DropExistingExportTables>True</DropExistingExportTables>\r\n"
        "  <BlobFileTemplate>blob_%RECNO%</BlobFileTemplate>\r\n"
        "</Root>\r\n").arg(coded).toUtf8();
    const QString file = FilePath(QStringLiteral("hand.xml"));
    WriteAll(file, text);

    TProjectInfo p;
    p.LoadFromFile(file);
    EXPECT_EQ(p.ApplicationInfo()->Name, QStringLiteral("Exporter"));
    EXPECT_EQ(p.ApplicationInfo()->Version, QStringLiteral("3.5  (build 7 from 1/2/2009)"));
    const TDatabaseConnectionInfo *c = p.DatabaseConnection();
    EXPECT_EQ(c->GetConnectionKind(), ckSQLServer);
    EXPECT_EQ(c->DBName, QStringLiteral("Northwind"));
    EXPECT_EQ(c->ConnectTimeout, 15);
    EXPECT_EQ(c->CommandTimeout, 30);
    EXPECT_EQ(c->Login, QStringLiteral("sa"));
    EXPECT_EQ(c->PlainPassword(), QStringLiteral("s3cret"));
    EXPECT_TRUE(c->UseSpecAuth);
    EXPECT_EQ(c->Host, QStringLiteral("db1"));
    EXPECT_EQ(c->Port, QStringLiteral("1433"));
    EXPECT_EQ(c->ConnectAs, QStringLiteral("Normal"));
    EXPECT_FALSE(c->SSHEnable);
    EXPECT_EQ(c->SSHPort, QStringLiteral("22"));
    EXPECT_EQ(c->PlainSSHPassword(), QStringLiteral("plain-ssh"));
    EXPECT_FALSE(c->SSHKeyAuth);

    ASSERT_EQ(p.ExportTables()->Count(), 3);
    const TExportedObjectInfo *orders = p.ExportTables()->GetItem(0);
    EXPECT_EQ(orders->ObjType, eotTable);
    EXPECT_EQ(orders->TableName, QStringLiteral("dbo.Orders"));
    ASSERT_EQ(orders->Fields()->Count(), 2);
    EXPECT_EQ(orders->Fields()->GetItem(1)->FieldName, QStringLiteral("Ship Name"));
    EXPECT_FALSE(orders->Fields()->GetItem(1)->Exported);
    EXPECT_EQ(orders->Fields()->GetItem(1)->TextStart, 8);
    EXPECT_EQ(orders->Fields()->GetItem(1)->TextWidth, 40);
    EXPECT_TRUE(orders->Fields()->GetItem(0)->Exported);
    EXPECT_EQ(orders->FileName, QStringLiteral("orders.csv"));
    EXPECT_TRUE(orders->DropExistingFile);
    EXPECT_TRUE(orders->UseMultipleFiles);
    EXPECT_EQ(orders->RecordsPerFile, 5000);
    EXPECT_TRUE(orders->QuerySQL.isEmpty());
    EXPECT_EQ(orders->FilterSql, QStringLiteral("Freight > 10 AND ShipCountry = 'A&B'"));
    EXPECT_EQ(orders->OrderSql, QStringLiteral("OrderID"));
    EXPECT_TRUE(orders->TextAllowUserDefinedWidths);
    EXPECT_EQ(p.ExportTables()->GetItem(1)->ObjType, eotView);
    EXPECT_EQ(p.ExportTables()->GetItem(1)->Fields()->Count(), 0);
    const TExportedObjectInfo *query = p.ExportTables()->GetItem(2);
    EXPECT_EQ(query->ObjType, eotQuery);
    EXPECT_EQ(query->RecordsPerFile, 10000);
    EXPECT_EQ(query->QuerySQL, (QStringList{QStringLiteral("SELECT * FROM Orders"),
        QStringLiteral("WHERE Freight > :minFreight AND OrderID > :fromId")}));
    ASSERT_EQ(query->QueryParams()->Count(), 2);
    EXPECT_EQ(query->QueryParams()->GetItem(0)->DataType, ftFloat);
    EXPECT_EQ(query->QueryParams()->GetItem(0)->Value, QStringLiteral("99.5"));
    EXPECT_EQ(query->QueryParams()->GetItem(1)->DataType, ftLargeint);
    EXPECT_EQ(query->QueryParams()->FindParam(QStringLiteral("fromId"))->Value,
              QStringLiteral("9007199254740993"));

    auto *csv = qobject_cast<TCSVWriterProperties *>(p.ExportOptions());
    ASSERT_NE(csv, nullptr) << "the options class is created before its keys are read";
    EXPECT_EQ(csv->DataFormats()->DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(csv->DataFormats()->DateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(csv->DataFormats()->NullValue, QString());
    EXPECT_EQ(csv->DataFormats()->BooleanTrue, QStringLiteral("yes"));
    EXPECT_EQ(csv->DataFormats()->BooleanFalse, QStringLiteral("false")) << "absent: default";
    EXPECT_TRUE(Supports<ITextWritable>(csv)->GetWriteCaptions());
    EXPECT_FALSE(Supports<ITextWritable>(csv)->GetQuoteText());
    EXPECT_EQ(Supports<ITextWritable>(csv)->GetQuoteChar(), QLatin1Char('\''));
    EXPECT_EQ(csv->ColumnDelimiter, QStringLiteral(";"));
    EXPECT_EQ(csv->RowDelimiter, QStringLiteral("\n"));

    const TPerformanceOptions *perf = p.PerformanceOptions();
    EXPECT_TRUE(perf->UseTransaction);
    EXPECT_EQ(perf->IsolationLevel, QStringLiteral("Serializable"));
    EXPECT_TRUE(perf->ForwardCursor);
    EXPECT_TRUE(perf->UseMultipleThreads);
    EXPECT_EQ(perf->ThreadCount, 3);
    EXPECT_TRUE(perf->UseExportTimeout);
    EXPECT_EQ(perf->ExportTimeout, 5);
    EXPECT_EQ(p.ExportType, QStringLiteral("csv"));
    EXPECT_EQ(p.GetExportTypeCode(), etCSV);
    EXPECT_EQ(p.ExportDir, QStringLiteral("/data/out"));
    EXPECT_TRUE(p.ExportFile.isEmpty());
    EXPECT_TRUE(p.DeleteExistingExportFiles);
    EXPECT_TRUE(p.AddDateToFilenames);
    EXPECT_EQ(p.FilenameDateTemplate, QStringLiteral("{file_name}_yyyy{file_ext}"));
    EXPECT_FALSE(p.UseSingleExportFile);
    EXPECT_TRUE(p.DropExistingExportTables);
    EXPECT_EQ(p.BlobFileTemplate, QStringLiteral("blob_%RECNO%"));
    EXPECT_TRUE(p.IsValid());

    // Saved again, the coded and plain passwords are protected, and the file stays valid.
    const QString resaved = FilePath(QStringLiteral("hand-resaved.xml"));
    p.SaveToFile(resaved);
    const QByteArray bytes = ReadAll(resaved);
    EXPECT_FALSE(bytes.contains("plain-ssh"));
    EXPECT_FALSE(bytes.contains(coded.toUtf8()));
    ExpectXmllintAccepts(resaved);
    TProjectInfo again;
    again.LoadFromFile(resaved);
    EXPECT_EQ(again.DatabaseConnection()->PlainPassword(), QStringLiteral("s3cret"));
    EXPECT_EQ(again.DatabaseConnection()->PlainSSHPassword(), QStringLiteral("plain-ssh"));
}

TEST_F(ProjectFile, HandWrittenOptionsOfEveryFormatLoad)
{
    struct Case { const char *type; const char *options; const char *path; QVariant expected; };
    const Case cases[] = {
        {"Text", "<ColumnSpacing>3</ColumnSpacing><UserDefinedWidth>True</UserDefinedWidth>"
                 "<ExportedFields><item0><FieldName>A</FieldName><TextStart>2</TextStart>"
                 "<TextWidth>9</TextWidth></item0></ExportedFields>",
         "ExportedFields.item0.TextWidth", 9},
        {"Text", "<ColumnSpacing>3</ColumnSpacing>", "ColumnSpacing", 3},
        {"MS Excel", "<ExcelFormats><IntegerFormat>#,##0</IntegerFormat></ExcelFormats>",
         "ExcelFormats.IntegerFormat", QStringLiteral("#,##0")},
        {"MS Excel", "<Font><FontName>Calibri</FontName><FontStyle>3</FontStyle></Font>",
         "Font.FontStyle", QStringLiteral("fsBold|fsItalic")},
        {"MS Excel", "<CaptionFont><FontSize>14</FontSize></CaptionFont>",
         "CaptionFont.FontSize", 14},
        {"MS Excel", "<CaptionProp><WriteCaptions>true</WriteCaptions></CaptionProp>",
         "CaptionProp.WriteCaptions", true},
        {"XML", "<CenerateXsd>True</CenerateXsd>", "CenerateXsd", true},
        {"XML", "<EncodingAttr>windows-1252</EncodingAttr>", "EncodingAttr",
         QStringLiteral("windows-1252")},
        {"DBF", "<DBFVersion>fvxFoxPro</DBFVersion>", "DBFVersion", QStringLiteral("fvxFoxPro")},
        {"DBF", "<DBFCharset>fccOem</DBFCharset>", "DBFCharset", QStringLiteral("fccOem")},
        {"MS Word", "<PageProp><PageOrientation>poLandscape</PageOrientation></PageProp>",
         "PageProp.PageOrientation", QStringLiteral("poLandscape")},
        {"Rich Text Format (RTF)", "<ColumnWidth><item0>10</item0><item1>20</item1>"
                                   "</ColumnWidth>",
         "ColumnWidth", QStringList{QStringLiteral("10"), QStringLiteral("20")}},
        {"Rich Text Format (RTF)", "<CaptionFont><Color>255</Color></CaptionFont>",
         "CaptionFont.Color", 255},
        {"OpenDocument Text", "<CaptionStyle><Font><Name>DejaVu Sans</Name></Font>"
                              "</CaptionStyle>",
         "CaptionStyle.Font.Name", QStringLiteral("DejaVu Sans")},
        {"MS Excel 2007", "<DataStyle><BackgroundColor>65280</BackgroundColor></DataStyle>",
         "DataStyle.BackgroundColor", 65280},
        {"MS Word 2007", "<CaptionProp><WriteCaptions>False</WriteCaptions></CaptionProp>",
         "CaptionProp.WriteCaptions", false},
        {"HTML", "<BgCaptionColor>8421504</BgCaptionColor>", "BgCaptionColor", 8421504},
        {"HTML", "<Font><Style>6</Style></Font>", "Font.Style", QStringLiteral("fsItalic|fsUnderline")},
        {"BLOB data to files", "<SkipNullValues>True</SkipNullValues>", "SkipNullValues",
         true},
        {"mysqldump Backup", "<DumpType>dumpData</DumpType>", "DumpType", QStringLiteral("dumpData")},
        {"Oracle Export Utility", "<FileSizeDim>dimMB</FileSizeDim>", "FileSizeDim", QStringLiteral("dimMB")},
        {"Oracle Export Utility", "<Comapress>False</Comapress>", "Comapress", false},
    };
    for (const Case &c : cases) {
        const QByteArray text = QByteArrayLiteral("<?xml version=\"1.0\"?>\r\n<Root>\r\n"
                                                  "<ExportOptions>")
            + c.options + "</ExportOptions>\r\n<ExportType>" + c.type
            + "</ExportType>\r\n</Root>\r\n";
        QBuffer buffer;
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        TProjectInfo p;
        p.LoadFromStream(&buffer);
        ASSERT_NE(p.ExportOptions(), nullptr) << c.type;
        const QVariant got = ValueAt(p.ExportOptions(), QString::fromLatin1(c.path));
        ASSERT_TRUE(got.isValid()) << c.type << " " << c.path;
        if (c.expected.metaType().id() == QMetaType::QStringList)
            EXPECT_EQ(got.toStringList(), c.expected.toStringList()) << c.type;
        else
            EXPECT_EQ(got.toString(), c.expected.toString()) << c.type << " " << c.path;
    }
}

TEST_F(ProjectFile, WithoutAKnownExportTypeTheOptionsAreDropped)
{
    const char *texts[] = {
        "<Root><ExportOptions><ColumnDelimiter>;</ColumnDelimiter></ExportOptions></Root>",
        "<Root><ExportOptions><ColumnDelimiter>;</ColumnDelimiter></ExportOptions>"
        "<ExportType>Excel</ExportType></Root>",
    };
    for (const char *text : texts) {
        TProjectInfo p;
        p.SetExportTypeCode(etCSV);
        p.RecreateExportOptions();
        QBuffer buffer;
        buffer.setData(QByteArray(text));
        buffer.open(QIODevice::ReadOnly);
        p.LoadFromStream(&buffer);
        EXPECT_EQ(p.ExportOptions(), nullptr) << text;
    }
}

TEST_F(ProjectFile, TruncatedFileIsAnErrorNamingTheFile)
{
    TProjectInfo project;
    FillProject(project, etCSV);
    const QString file = FilePath(QStringLiteral("cut.xml"));
    project.SaveToFile(file);
    QByteArray bytes = ReadAll(file);
    WriteAll(file, bytes.left(bytes.indexOf("<PerformanceOptions>")));
    TProjectInfo loaded;
    try {
        loaded.LoadFromFile(file);
        ADD_FAILURE() << "a truncated project loaded";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("cut.xml"))) << e.what();
    }
}

TEST_F(ProjectFile, SecretsNeverReachTheFileInClear)
{
    const QString keyText =
        QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n"
                       "-----END OPENSSH PRIVATE KEY-----\n");
    TProjectInfo project;
    FillProject(project, etXML);
    project.DatabaseConnection()->SSHPrivateKey = keyText;
    const QString file = FilePath(QStringLiteral("secrets.xml"));
    project.SaveToFile(file);
    const QByteArray bytes = ReadAll(file);
    EXPECT_FALSE(bytes.contains("Pw-db"));
    EXPECT_FALSE(bytes.contains("ssh pass"));
    EXPECT_FALSE(bytes.contains("PRIVATE KEY"));
    EXPECT_FALSE(bytes.contains("b3BlbnNzaC1rZXktdjEAAAAA"));
    // The values in memory stay as they were; only the file holds the protected form.
    EXPECT_EQ(project.DatabaseConnection()->Password, kPassword);

    TProjectInfo loaded;
    loaded.LoadFromFile(file);
    EXPECT_EQ(DecodeStoredPassword(loaded.DatabaseConnection()->SSHPrivateKey), keyText);
    EXPECT_EQ(loaded.DatabaseConnection()->PlainPassword(), kPassword);

    // An empty password stays empty, a key file path stays a readable path.
    TProjectInfo empty;
    empty.DatabaseConnection()->SSHPrivateKey = QStringLiteral("/home/u/.ssh/id_rsa");
    const QString emptyFile = FilePath(QStringLiteral("empty.xml"));
    empty.SaveToFile(emptyFile);
    EXPECT_TRUE(ReadAll(emptyFile).contains("<Password></Password>"));
    EXPECT_TRUE(ReadAll(emptyFile).contains("/home/u/.ssh/id_rsa"));
}

TEST_F(ProjectFile, ProjectSavedUnderAnotherKeyGivesTheClearDecodeError)
{
    TProjectInfo project;
    FillProject(project, etCSV);
    const QString file = FilePath(QStringLiteral("other-key.xml"));
    project.SaveToFile(file);
    {
        TKeyFileScope otherKeys;   // another user's or another computer's key
        TProjectInfo loaded;
        loaded.LoadFromFile(file);
        try {
            (void)loaded.DatabaseConnection()->PlainPassword();
            ADD_FAILURE() << "a password decoded under another key";
        } catch (const EStoredPasswordError &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("The stored password cannot be decoded on this computer; "
                                     "enter it again."));
        }
        EXPECT_THROW((void)loaded.DatabaseConnection()->PlainSSHPassword(), EStoredPasswordError);
    }
}

TEST_F(ProjectFile, DataFormatsAreWrittenOnlyForFormatsThatUseThem)
{
    for (int code : {etCSV, etExcel, etHTML, etDBF, etODT}) {
        TProjectInfo project;
        project.SetExportTypeCode(code);
        project.RecreateExportOptions();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        project.SaveToStream(&buffer);
        EXPECT_EQ(buffer.data().contains("<DataFormats>"), ExportTypeHasDataFormats(code))
            << code;
    }
}
