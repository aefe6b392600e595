// The Access kind on files made by our own Jet writer: catalog from libmdb, rows through the
// mdbtools ODBC driver, exports by the console program read back with Python's csv module.

#include "connections/AccessMeta.h"
#include "connections/SourceDatabases.h"
#include "core/meta/DataSet.h"
#include "core/writers/jet/JetDatabase.h"
#include "tests/support/ExportProjects.h"
#include "tests/support/MdbTools.h"
#include "tests/support/TestOdbc.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The literal is split because a hex escape takes as many hex digits as follow: without the break,
// the b and e of "bersicht" would become part of it.
const QString kPeople = QString::fromUtf8("Kunden \xC3\x9C" "bersicht");   // blank, non-ASCII
const QString kNameColumn = QStringLiteral("Name mit Blank");

// FAIL and GTEST_SKIP return from this function alone, which is why it returns void. Called from
// SetUp, either one also keeps the test body from running.
void RequireMdbTools()
{
    if (FindOdbcDriver(QStringLiteral("libmdbodbc.so")).isEmpty()) {
        if (::testsupport::UnderCI())
            FAIL() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
        GTEST_SKIP() << "the mdbtools ODBC driver is not installed (odbc-mdbtools)";
    }
    // Reached only when the driver was found; the data source file and the registered database
    // kinds must be ready before a test connects.
    SetUpOdbcIni();
    RegisterAllSourceDatabases();
}

/// Memo and OLE values of the table "Lang": longer than the driver hands over and than a
/// page, short ones the row keeps, NULLs.
struct TLongRow
{
    // A null value here stands for a NULL column, as opposed to an empty one: WriteFixture leaves
    // such a column unset.
    QString Text;
    QByteArray Bytes;
};

// Builds a text of exactly length UTF-16 units from pieces of one or two units. LongMemo(3) takes
// "z", then the euro sign, finds no room for two more units and pads with "z".
QString LongMemo(int length)
{
    // Characters of one, two, three and four UTF-8 bytes (a surrogate pair).
    const QString pieces[] = {QStringLiteral("z"), QString::fromUtf8("\xC3\x9C"),
                              QString::fromUtf8("\xE2\x82\xAC"),
                              QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("\r\n")};
    QString text;
    text.reserve(length);
    // Stopping while two units still fit keeps a surrogate pair or a CR LF from being cut at the
    // end. The i / 13 term shifts the cycle of five pieces, so a shifted or repeated block of text
    // does not compare equal by chance.
    for (int i = 0; text.size() + 2 <= length; ++i)
        text += pieces[(i * 7 + i / 13) % 5];
    while (text.size() < length)
        text += u'z';
    return text;
}

// Bytes that differ from block to block. Index 0 gives 0, 1 gives 131, and 2 gives 262, cut to 6.
// Without the i / 251 term the pattern would repeat after 256 bytes; with it, index 256 gives 1
// instead of 0.
QByteArray LongBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The row at index n is stored with id n + 1. The third is NULL in both columns, the fourth is
// short and holds a zero byte, hence its explicit length, and the others are long. The second has
// a plain text of 20000 characters, which the driver test reads by id 2.
const std::vector<TLongRow> kLongRows = {
    {LongMemo(100000), LongBytes(300000)},
    {QString(20000, u'z'), LongBytes(5000)},
    {QString(), QByteArray()},
    {QStringLiteral("kurz"), QByteArray("\x00\x01\xFF", 3)},
    {LongMemo(16383), LongBytes(16384)},
};

/// The fixture file: every column type of the writer, a table with an OLE column and a
/// table of memo and OLE values longer than the driver hands over.
void WriteFixture(const QString &file)
{
    using namespace Jet;
    auto db = TJetDatabase::CreateNew(file);
    {
        // The last flag of Nr makes it the auto-number column; the catalog test expects that of
        // column 0 alone. The column positions here are the field numbers used throughout the
        // tests, such as 7 for Roh and 9 for Notiz.
        auto t = db->CreateTable(kPeople, {{"Nr", ctLong, 0, false, true}, {"Aktiv", ctBoolean},
                                           {"Klein", ctByte}, {"Mittel", ctInteger},
                                           {"Betrag", ctMoney}, {"Wert", ctDouble},
                                           {"Zeit", ctDateTime}, {"Roh", ctBinary, 8},
                                           {kNameColumn, ctText, 40}, {"Notiz", ctMemo}});
        // Row 1: values; row 2: NULL where a column may be NULL; row 3: edge values.
        t->SetInteger(0, 1);
        t->SetBoolean(1, true);
        t->SetInteger(2, 255);
        t->SetInteger(3, -32768);
        // Money is passed as a whole number of ten-thousandths, so no binary fraction can round it
        // on the way in.
        t->SetMoney(4, 12345678);   // 1234.5678
        t->SetDouble(5, 0.1);
        // Days since 1899-12-30 with the time as a fraction: 45000 days lead to the date and 0.5
        // is noon. In row 3, 2.25 is two days and six hours.
        t->SetDateTime(6, 45000.5);   // 2023-03-15 12:00
        t->SetBytes(7, QByteArray("\x01\xFE\x7F", 3));
        t->SetText(8, QString::fromUtf8("\xC3\x85sa; \"quoted\", line\nbreak"));
        t->SetText(9, QString(5000, u'm') + QString::fromUtf8("\xE2\x82\xAC"));
        t->PostRow();
        // Values do not carry over from the posted row: a column not set before the next PostRow
        // is stored as NULL. Row 2 therefore sets just Nr and Aktiv, and row 3 leaves out Roh.
        t->SetInteger(0, 2);
        t->SetBoolean(1, false);
        t->PostRow();
        t->SetInteger(0, 3);
        t->SetBoolean(1, true);
        t->SetInteger(2, 0);
        t->SetInteger(3, 32767);
        t->SetMoney(4, -5);   // -0.0005
        t->SetDouble(5, -2.5e10);
        t->SetDateTime(6, 2.25);   // 1900-01-01 06:00
        t->SetText(8, QStringLiteral("x"));
        t->SetText(9, QStringLiteral("short"));
        t->PostRow();
        t->Finish();
    }
    {
        auto t = db->CreateTable("Bilder", {{"id", ctLong}, {"bild", ctOle}});
        t->SetInteger(0, 1);
        // Kept apart from "Lang" so that an OLE column can also be tested with a small value, and
        // refused by name as 'Bilder.bild'.
        t->SetBytes(1, QByteArray(100, 'p'));
        t->PostRow();
        t->Finish();
    }
    {
        auto t = db->CreateTable("Lang", {{"id", ctLong}, {"text", ctMemo}, {"bild", ctOle}});
        for (int row = 0; row < int(kLongRows.size()); ++row) {
            t->SetInteger(0, row + 1);
            // The test is isNull, not isEmpty: an empty text would still be written, as an empty
            // value, while a null one leaves the column unset.
            if (!kLongRows[size_t(row)].Text.isNull())
                t->SetText(1, kLongRows[size_t(row)].Text);
            if (!kLongRows[size_t(row)].Bytes.isNull())
                t->SetBytes(2, kLongRows[size_t(row)].Bytes);
            t->PostRow();
        }
        t->Finish();
    }
    // Called once, after the three tables are finished.
    db->Commit();
}

// Tests on one file that is written once for the suite and shared, so a test must not change it.
// Those that need other data make their own file or give the connected object another catalog.
class AccessDatabase : public ::testing::Test
{
protected:
    // Runs before the first SetUp, so the file is written even where the driver is missing and the
    // tests are then skipped.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // A folder name the driver cannot read in its connection string.
        QDir(s_dir->path()).mkpath(QString::fromUtf8("we ird;d\xC3\xAEr"));
        // A semicolon separates the entries of an ODBC connection string and braces quote a value,
        // so both in one path, with blanks and accented letters, show whether the path reaches the
        // driver unharmed.
        s_file = s_dir->filePath(QString::fromUtf8("we ird;d\xC3\xAEr/d\xC3\xA9mo {1}.mdb"));
        WriteFixture(s_file);
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder and the files that tests have put into it.
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { RequireMdbTools(); }

    // Uses EXPECT because ASSERT needs a void function. A failed connect is recorded, and the
    // caller still gets the object.
    std::unique_ptr<TAccessDatabase> Connected()
    {
        auto db = std::make_unique<TAccessDatabase>();
        db->SetName(s_file);
        EXPECT_TRUE(db->Connect());
        return db;
    }

    static QTemporaryDir *s_dir;
    static QString s_file;
};

QTemporaryDir *AccessDatabase::s_dir = nullptr;
QString AccessDatabase::s_file;

// Keeps the order of the collection, so comparing with a list checks the order as well as the
// names.
QStringList ItemNames(const TCoreNamedItemCollection &c)
{
    QStringList names;
    for (int i = 0; i < c.Count(); ++i)
        names << c.GetItem(i)->Name;
    return names;
}

// Reads the file with the mdbtools command-line programs and not with our classes. If this test
// fails too, look at the writer before the code that reads.
TEST_F(AccessDatabase, OutsideReaderSeesTheFixture)
{
    // The option -1 prints one table name per line, which keeps the blank in the first name from
    // splitting it.
    const QString tables = MdbOutput(QStringLiteral("tables"), {QStringLiteral("-1"), s_file});
    EXPECT_EQ(tables.split(u'\n', Qt::SkipEmptyParts),
              QStringList({kPeople, QStringLiteral("Bilder"), QStringLiteral("Lang")}));
    const QString schema = MdbOutput(QStringLiteral("schema"), {s_file});
    EXPECT_TRUE(schema.contains(QStringLiteral("[Betrag]\t\t\tCurrency"))) << schema.toStdString();
}

TEST_F(AccessDatabase, CatalogListsTablesAndTypedColumnsInOrder)
{
    auto db = Connected();
    EXPECT_EQ(db->ServerKind(), ServerKind::Access);
    // The catalog name is the file name without folder and extension; braces, blank and accent
    // stay.
    EXPECT_EQ(db->GetCatalogName(), QStringLiteral("d\u00e9mo {1}"));
    // Loads the lists explicitly before they are counted and searched by name.
    db->Tables().EnsureListLoaded();
    db->Views().EnsureListLoaded();
    EXPECT_EQ(ItemNames(db->Tables()), QStringList({kPeople, "Bilder", "Lang"}));
    EXPECT_EQ(db->Views().Count(), 0);

    TCoreTable *t = db->Tables().Find(kPeople);
    ASSERT_NE(t, nullptr);
    t->Fields().Refresh();
    // Size means different things by type: bytes for the whole-number types, the declared length
    // for Text and Binary, and 0 where the type has no size to show, as for Currency or Memo.
    const struct { const char *Name; TSQLFieldType Type; qint64 Size; const char *TypeName; }
        want[] = {
            {"Nr", sqlftInteger, 4, "Long Integer"}, {"Aktiv", sqlftBoolean, 0, "Yes/No"},
            {"Klein", sqlftTinyint, 1, "Byte"}, {"Mittel", sqlftSmallint, 2, "Integer"},
            {"Betrag", sqlftCurrency, 0, "Currency"}, {"Wert", sqlftDouble, 0, "Double"},
            {"Zeit", sqlftDate, 0, "Date/Time"}, {"Roh", sqlftBinary, 8, "Binary"},
            {"Name mit Blank", sqlftWVarchar, 40, "Text"},
            {"Notiz", sqlftWLongvarchar, 0, "Memo"},
        };
    // Stops the test on a mismatch, because the loop indexes want by the number of fields found.
    ASSERT_EQ(t->Fields().Count(), int(std::size(want)));
    for (int i = 0; i < t->Fields().Count(); ++i) {
        const TCoreField *f = t->Fields().GetItem(i);
        SCOPED_TRACE(want[i].Name);
        EXPECT_EQ(f->Name, QString::fromUtf8(want[i].Name));
        EXPECT_EQ(f->FieldType, want[i].Type);
        EXPECT_EQ(f->Size, want[i].Size);
        EXPECT_EQ(f->TypeName, QString::fromUtf8(want[i].TypeName));
        EXPECT_EQ(f->AutoIncrement, i == 0);
    }
    // The writer makes no indexes or relationships: the providers read an empty list.
    t->Indexes().Refresh();
    t->ForeignKeys().Refresh();
    EXPECT_EQ(t->Indexes().Count(), 0);
    EXPECT_EQ(t->ForeignKeys().Count(), 0);
}

// Covers the road without a condition, on which the rows come from libmdb. The expected values are
// those WriteFixture stored.
TEST_F(AccessDatabase, RowsReadBackWithEveryValueWhole)
{
    auto db = Connected();
    db->Tables().EnsureListLoaded();
    std::unique_ptr<TDataSet> q = db->CreateQuery(
        QStringLiteral("SELECT * FROM %1").arg(db->QuoteName(kPeople)), qfForwardOnly);
    q->Open();
    ASSERT_EQ(q->FieldCount(), 10);
    // Row 1
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(0)->AsLargeInt(), 1);
    EXPECT_TRUE(q->Field(1)->AsBoolean());
    EXPECT_EQ(q->Field(2)->AsLargeInt(), 255);
    EXPECT_EQ(q->Field(3)->AsLargeInt(), -32768);
    EXPECT_EQ(q->Field(4)->AsString(), QStringLiteral("1234.5678"));
    // Exact comparison is right here: the file holds the eight bytes of the double, so 0.1 must
    // come back as the same bits.
    EXPECT_EQ(q->Field(5)->AsFloat(), 0.1);
    EXPECT_EQ(q->Field(6)->AsDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
              QStringLiteral("2023-03-15T12:00:00"));
    // Contains a byte above 0x7F, which would change if the value passed through text on the way.
    EXPECT_EQ(q->Field(7)->AsBytes(), QByteArray("\x01\xFE\x7F", 3));
    EXPECT_EQ(q->Field(8)->AsString(), QString::fromUtf8("\xC3\x85sa; \"quoted\", line\nbreak"));
    EXPECT_EQ(q->Field(9)->AsString(), QString(5000, u'm') + QString::fromUtf8("\xE2\x82\xAC"));
    // Row 2: NULL everywhere but the key and the Yes/No column (which cannot be NULL).
    q->Next();
    ASSERT_FALSE(q->Eof());
    EXPECT_FALSE(q->Field(1)->AsBoolean());
    // Columns 2 to 9, whatever their type; the column number is printed so that a failure names
    // the one concerned.
    for (int c = 2; c < 10; ++c)
        EXPECT_TRUE(q->Field(c)->IsNull()) << c;
    // Row 3
    q->Next();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Field(2)->AsLargeInt(), 0);
    EXPECT_EQ(q->Field(3)->AsLargeInt(), 32767);
    EXPECT_EQ(q->Field(4)->AsString(), QStringLiteral("-0.0005"));
    EXPECT_EQ(q->Field(5)->AsFloat(), -2.5e10);
    EXPECT_EQ(q->Field(6)->AsDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
              QStringLiteral("1900-01-01T06:00:00"));
    q->Next();
    EXPECT_TRUE(q->Eof());
    TCoreDatabase::ReleaseDataSet(q);
}

// A table's rows without a condition are read with libmdb: memos and OLE values of any length
// arrive whole, byte for byte, also through ExecuteQuery and with TOP or LIMIT.
TEST_F(AccessDatabase, TableRowsArriveWholeWithMemosAndOleValuesOfAnyLength)
{
    auto db = Connected();
    db->Tables().EnsureListLoaded();
    // Each statement with the number of rows it must give. The second mixes plain, quoted and
    // bracketed names and ends in a semicolon; the last two stop early, after 2 and 4 of the 5
    // rows.
    const struct { const char *Sql; int Rows; } reads[] = {
        {"SELECT * FROM Lang", 5},
        {"SELECT id, \"text\", [bild] FROM \"Lang\";", 5},
        {"SELECT TOP 2 * FROM Lang", 2},
        {"SELECT * FROM Lang LIMIT 4", 4},
    };
    for (const auto &r : reads) {
        SCOPED_TRACE(r.Sql);
        std::unique_ptr<TDataSet> q = db->CreateQuery(QString::fromUtf8(r.Sql), qfForwardOnly);
        q->Open();
        ASSERT_EQ(q->FieldCount(), 3);
        // The types show which road was taken as well: the driver reports a memo as text.
        EXPECT_EQ(q->Field(1)->DataType, ftMemo);
        EXPECT_EQ(q->Field(2)->DataType, ftBlob);
        int row = 0;
        for (; !q->Eof(); q->Next(), ++row) {
            // Stops before kLongRows is indexed past its end if the reader returns too many rows.
            ASSERT_LT(row, int(kLongRows.size()));
            const TLongRow &want = kLongRows[size_t(row)];
            EXPECT_EQ(q->Field(0)->AsLargeInt(), row + 1);
            // NULL is checked apart from the content, because a NULL and an empty value both turn
            // into zero bytes below.
            EXPECT_EQ(q->Field(1)->IsNull(), want.Text.isNull()) << row;
            EXPECT_EQ(q->Field(2)->IsNull(), want.Bytes.isNull()) << row;
            // Compared as bytes: a difference shows as a count, not as 100,000 characters.
            const QByteArray text = q->Field(1)->AsString().toUtf8();
            const QByteArray bytes = q->Field(2)->AsBytes();
            EXPECT_EQ(text.size(), want.Text.toUtf8().size()) << row;
            EXPECT_TRUE(text == want.Text.toUtf8()) << row;
            EXPECT_EQ(bytes.size(), want.Bytes.size()) << row;
            EXPECT_TRUE(bytes == want.Bytes) << row;
        }
        // Catches a reader that stops too early, which the loop alone would let pass.
        EXPECT_EQ(row, r.Rows);
        TCoreDatabase::ReleaseDataSet(q);
    }
    // The same road through ExecuteQuery, which hands back an open data set: the first row can be
    // read without calling Open.
    TDataSet *shared = db->ExecuteQuery(QStringLiteral("SELECT bild FROM Bilder"), 0);
    ASSERT_FALSE(shared->Eof());
    EXPECT_EQ(shared->Field(0)->AsBytes(), QByteArray(100, 'p'));
}

// The table reader gives every column the type and the value the driver gave it, so that what
// an export writes stays as it was.
TEST_F(AccessDatabase, TableReaderAgreesWithTheDriverOnEveryOtherType)
{
    auto db = Connected();
    db->Tables().EnsureListLoaded();
    const QString table = db->QuoteName(kPeople);
    std::unique_ptr<TDataSet> reader =
        db->CreateQuery(QStringLiteral("SELECT * FROM %1").arg(table), qfForwardOnly);
    // A condition that holds for every row sends the statement to the driver.
    std::unique_ptr<TDataSet> driver = db->CreateQuery(
        QStringLiteral("SELECT * FROM %1 WHERE Nr > 0").arg(table), qfForwardOnly);
    // The data set's name tells the two roads apart. Without this check both statements could take
    // the same road, and the comparison below would prove nothing.
    EXPECT_EQ(reader->Name, QStringLiteral("AccessTable"));
    EXPECT_NE(driver->Name, QStringLiteral("AccessTable"));
    reader->Open();
    driver->Open();
    ASSERT_EQ(reader->FieldCount(), driver->FieldCount());
    for (int c = 0; c < reader->FieldCount(); ++c) {
        SCOPED_TRACE(reader->Field(c)->FieldName.toStdString());
        EXPECT_EQ(reader->Field(c)->FieldName, driver->Field(c)->FieldName);
        // The driver calls a memo text and hands binary values over as text, which changes
        // bytes above 0x7F; the reader gives their own types.
        const char *own = c == 7 ? "ftVarBytes" : c == 9 ? "ftMemo" : nullptr;
        EXPECT_EQ(FieldTypeName(reader->Field(c)->DataType),
                  own ? QString::fromLatin1(own) : FieldTypeName(driver->Field(c)->DataType));
    }
    int rows = 0;
    // Steps both data sets together and stops at the shorter one; the checks after the loop show
    // that neither had rows left.
    for (; !reader->Eof() && !driver->Eof(); reader->Next(), driver->Next(), ++rows)
        for (int c = 0; c < reader->FieldCount(); ++c) {
            SCOPED_TRACE(reader->Field(c)->FieldName.toStdString());
            const TField *a = reader->Field(c), *b = driver->Field(c);
            EXPECT_EQ(a->IsNull(), b->IsNull()) << rows;
            // Column 7 is compared for NULL but not for content, since the driver's text form is
            // not the stored bytes.
            if (c != 7)
                EXPECT_EQ(a->AsString(), b->AsString()) << rows;
            // The native values are compared besides their texts, because two different doubles
            // can print alike. The same goes for dates and Booleans below.
            if (!a->IsNull() && a->DataType == ftFloat)
                EXPECT_EQ(a->AsFloat(), b->AsFloat()) << rows;
            if (!a->IsNull() && a->DataType == ftDateTime)
                EXPECT_EQ(a->AsDateTime(), b->AsDateTime()) << rows;
            if (!a->IsNull() && a->DataType == ftBoolean)
                EXPECT_EQ(a->AsBoolean(), b->AsBoolean()) << rows;
        }
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(reader->Eof());
    EXPECT_TRUE(driver->Eof());
}

// What goes to the driver still cannot arrive cut: a long memo fails its row, and an OLE
// column is refused before the driver sees the statement.
TEST_F(AccessDatabase, WhatTheDriverCannotHandOverFailsInsteadOfArrivingCut)
{
    auto db = Connected();
    db->Tables().EnsureListLoaded();
    std::unique_ptr<TDataSet> q = db->CreateQuery(
        QStringLiteral("SELECT \"text\" FROM \"Lang\" WHERE id = 2"), qfForwardOnly);
    // The error may come from Open or from reading the value; both are inside the lambda, so the
    // test does not depend on which.
    const QString cut = MessageOf<EDataSetError>([&] {
        q->Open();
        q->Field(0)->AsString();
    });
    EXPECT_TRUE(cut.contains(QStringLiteral("the mdbtools driver hands over"))) << cut.toStdString();
    TCoreDatabase::ReleaseDataSet(q);
    // Both the star and the named column must be refused. CreateQuery itself raises, so no data
    // set has to be opened first.
    for (const char *sql : {"SELECT * FROM Bilder WHERE id = 1", "SELECT id, bild FROM Bilder "
                                                                 "WHERE id > 0"})
        EXPECT_EQ(MessageOf<EDataSetError>([&] { db->CreateQuery(sql, 0); }),
                  QStringLiteral("OLE columns of an Access file are read only with the whole "
                                 "table, without a condition: 'Bilder.bild' (leave the column "
                                 "out)"));
    // The counterpart: with the OLE column left out, the same table and condition run through the
    // driver.
    TDataSet *ids = db->ExecuteQuery(QStringLiteral("SELECT id FROM Bilder WHERE id > 0"), 0);
    ASSERT_FALSE(ids->Eof());
    EXPECT_EQ(ids->Field(0)->AsLargeInt(), 1);
}

// Checks the statement filter by itself, without a file or a driver: AccessReaderStatement takes
// the text and a catalog and returns what is to run, or raises.
TEST(AccessReader, StatementsInsideTheDriversSqlRunOthersAreRefused)
{
    TAccessCatalog catalog;
    // The Boolean marks a saved query, so "saved" is known to the catalog but is not a table.
    catalog.Tables.push_back({QStringLiteral("t"), false, {}, {}});
    catalog.Tables.push_back({QStringLiteral("saved"), true, {}, {}});
    // Runs is the text expected back, or null when the statement must be refused. A final
    // semicolon is dropped, while the one inside 'x;y' stays because it belongs to a literal. The
    // refused ones include sorting, joins, parameters, a subquery, an empty condition, an unclosed
    // quote and an empty text.
    const struct { const char *Sql; const char *Runs; } cases[] = {
        {"SELECT * FROM t", "SELECT * FROM t"},
        {"select a, \"b c\", [d] from \"t\" where a > 1 and \"b c\" = 'x;y' limit 5;",
         "select a, \"b c\", [d] from \"t\" where a > 1 and \"b c\" = 'x;y' limit 5"},
        {"SELECT TOP 3 a FROM t", "SELECT TOP 3 a FROM t"},
        // The engine's count: the alias goes, the driver does not parse it.
        {"select count(*) as cfield1 from \"t\"", "select count(*) from \"t\""},
        {"SELECT a FROM t ORDER BY a", nullptr},
        {"SELECT a FROM t, u", nullptr},
        {"SELECT a FROM t JOIN u ON t.a = u.a", nullptr},
        {"SELECT a FROM t WHERE a = :p", nullptr},
        {"SELECT a FROM t WHERE a = ?", nullptr},
        {"SELECT count(*) FROM (SELECT a FROM t) q", nullptr},
        {"SELECT a FROM t WHERE", nullptr},
        {"SELECT a FROM 't'", nullptr},
        {"DELETE FROM t", nullptr},
        {"SELECT a FROM \"t", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sql);
        const QString sql = QString::fromUtf8(c.Sql);
        if (c.Runs) {
            EXPECT_EQ(AccessReaderStatement(sql, &catalog), QString::fromUtf8(c.Runs));
        } else {
            // The refusal quotes the statement in full and unchanged, so the user can tell which
            // query of a project is meant.
            EXPECT_EQ(MessageOf<EDataSetError>([&] { AccessReaderStatement(sql, &catalog); }),
                      QStringLiteral("The Access reader runs only SELECT \u2026 FROM one table "
                                     "\u2026: ")
                          + sql);
        }
    }
    // This SELECT has a permitted form and fails because of what it names, so the message differs
    // from the general one.
    EXPECT_EQ(MessageOf<EDataSetError>(
                  [&] { AccessReaderStatement(QStringLiteral("select * from saved"), &catalog); }),
              QStringLiteral("Saved queries of an Access file cannot be run on this platform: "
                             "'saved'"));
}

// The writer makes no indexes, keys, relationships or column properties: they reach the
// providers as catalog entries, in the shape libmdb reads them.
TEST_F(AccessDatabase, ProvidersTakeKeysRelationshipsAndPropertiesFromTheCatalog)
{
    // Connects to the real file, but SetCatalog below replaces what was read from it; the tables
    // named here do not exist in the file.
    auto db = Connected();
    TAccessCatalog catalog;
    TAccessCatalog::Table orders;
    orders.Name = QStringLiteral("Orders");
    TAccessCatalog::Column id;
    id.Name = QStringLiteral("id");
    id.Type = actLongInteger;
    id.Size = 4;
    id.Required = true;
    id.AutoNumber = true;
    TAccessCatalog::Column customer;
    customer.Name = QStringLiteral("customer");
    customer.Type = actLongInteger;
    customer.Size = 4;
    customer.DefaultValue = QStringLiteral("0");
    customer.Description = QStringLiteral("who ordered");
    TAccessCatalog::Column amount;
    amount.Name = QStringLiteral("amount");
    amount.Type = actNumeric;
    // Size is the storage size in bytes and differs from the 12 digits of Precision. The field
    // must show 12 as its Size and the 2 of Scale as its Precision, as checked further down.
    amount.Size = 17;
    amount.Precision = 12;
    amount.Scale = 2;
    orders.Columns = {id, customer, amount};
    // The two Booleans are primary and unique, followed by the columns and a descending flag for
    // each. There are two pairs of indexes over the same columns in the same directions, to show
    // how duplicates are merged.
    orders.Indexes = {
        {QStringLiteral("PrimaryKey"), true, false, {"id"}, {false}},
        // The same column again, unique: merged into the key, which stays primary and unique.
        {QStringLiteral("idUnique"), false, true, {"id"}, {false}},
        {QStringLiteral("byCustomer"), false, false, {"customer", "amount"}, {false, true}},
        {QStringLiteral("byCustomer2"), false, true, {"customer", "amount"}, {false, true}},
    };
    catalog.Tables.push_back(orders);
    catalog.Tables.push_back({QStringLiteral("Customers"), false, {id}, {}});
    catalog.Tables.push_back({QStringLiteral("Big orders"), true, {}, {}});
    // Orders refers to Customers through customer and id. The final two flags are the cascades for
    // update and delete; setting one of them shows that the provider does not swap them.
    catalog.Relationships.push_back({QStringLiteral("CustomersOrders"), QStringLiteral("Orders"),
                                     QStringLiteral("Customers"), {"customer"}, {"id"}, false,
                                     true});
    db->SetCatalog(catalog);

    // Refresh reads the lists anew from the replaced catalog; Big orders moves to the views
    // because it is marked as a saved query.
    db->Tables().Refresh();
    db->Views().Refresh();
    EXPECT_EQ(ItemNames(db->Tables()), QStringList({"Orders", "Customers"}));
    EXPECT_EQ(ItemNames(db->Views()), QStringList({"Big orders"}));

    TCoreTable *t = db->Tables().Find(QStringLiteral("Orders"));
    t->Fields().Refresh();
    ASSERT_EQ(t->Fields().Count(), 3);
    const TCoreField *f0 = t->Fields().GetItem(0);
    EXPECT_TRUE(f0->NotNull);
    EXPECT_TRUE(f0->AutoIncrement);
    const TCoreField *f1 = t->Fields().GetItem(1);
    EXPECT_FALSE(f1->NotNull);
    EXPECT_EQ(f1->DefaultValue, QStringLiteral("0"));
    EXPECT_EQ(f1->Comment, QStringLiteral("who ordered"));
    const TCoreField *f2 = t->Fields().GetItem(2);
    EXPECT_EQ(f2->FieldType, sqlftNumeric);
    EXPECT_EQ(f2->Size, 12);
    EXPECT_EQ(f2->Precision, 2);

    t->Indexes().Refresh();
    // Four indexes become two. PrimaryKey takes in idUnique and keeps its name, while the plain
    // byCustomer gives way to the unique byCustomer2. The uniqueness survives in both cases.
    ASSERT_EQ(ItemNames(t->Indexes()), QStringList({"PrimaryKey", "byCustomer2"}));
    EXPECT_TRUE(t->Indexes().GetItem(0)->Primary);
    EXPECT_TRUE(t->Indexes().GetItem(0)->Unique);
    const TCoreIndex *byCustomer = t->Indexes().GetItem(1);
    EXPECT_TRUE(byCustomer->Unique);
    ASSERT_EQ(byCustomer->Parts.Count(), 2);
    EXPECT_FALSE(byCustomer->Parts.GetItem(0)->Desc);
    EXPECT_TRUE(byCustomer->Parts.GetItem(1)->Desc);

    t->ForeignKeys().Refresh();
    ASSERT_EQ(t->ForeignKeys().Count(), 1);
    const TCoreForeignKey *key = t->ForeignKeys().GetItem(0);
    EXPECT_EQ(key->ForeignTableName, QStringLiteral("Customers"));
    EXPECT_EQ(key->KeyColumns, QStringList({"customer"}));
    EXPECT_EQ(key->ForeignKeyColumns, QStringList({"id"}));
    EXPECT_EQ(key->DeleteAction, fkaCascade);
    EXPECT_EQ(key->UpdateAction, fkaNoAction);
    TCoreTable *customers = db->Tables().Find(QStringLiteral("Customers"));
    customers->ForeignKeys().Refresh();
    // A relationship belongs to the table that holds the referring column, so the referenced side
    // lists no foreign key.
    EXPECT_EQ(customers->ForeignKeys().Count(), 0);

    // A saved query shows no columns (the full load warns), and its export says why not.
    EXPECT_EQ(db->Views().Find(QStringLiteral("Big orders"))->Fields().Count(), 0);
    // Exactly one warning, from the saved query whose columns were asked for in the line above.
    EXPECT_EQ(db->Warnings().size(), 1u);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { db->GetExportTableAlias("Big orders"); }),
              QStringLiteral("Saved queries of an Access file cannot be run on this platform: "
                             "'Big orders'"));
    // An ordinary table raises nothing and needs no alias, so the result is empty.
    EXPECT_EQ(db->GetExportTableAlias("Orders"), QString());
}

// One case per column type of the file, and in both maps a code they do not know, which must give
// sqlftUnknown and not some default type.
TEST(AccessReader, TypeMapsCoverTheFileTypes)
{
    const struct { int Type; TSQLFieldType Field; } cases[] = {
        {actBoolean, sqlftBoolean}, {actByte, sqlftTinyint}, {actInteger, sqlftSmallint},
        {actLongInteger, sqlftInteger}, {actCurrency, sqlftCurrency}, {actSingle, sqlftFloat},
        {actDouble, sqlftDouble}, {actDateTime, sqlftDate}, {actBinary, sqlftBinary},
        {actText, sqlftWVarchar}, {actOle, sqlftLongvarbinary}, {actMemo, sqlftWLongvarchar},
        {actReplicationId, sqlftGUID}, {actNumeric, sqlftNumeric}, {0x12, sqlftUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MapAccessColumnType(c.Type), c.Field) << c.Type;
    EXPECT_EQ(MapADOFieldType(135), sqlftTimestamp);
    EXPECT_EQ(MapADOFieldType(201), sqlftLongvarchar);
    EXPECT_EQ(MapADOFieldType(999), sqlftUnknown);
}

TEST_F(AccessDatabase, ConnectErrorsNameTheFile)
{
    TAccessDatabase db;
    db.SetName(s_dir->filePath(QStringLiteral("missing.mdb")));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { db.Connect(); }),
              QStringLiteral("The Access database file '%1' does not exist")
                  .arg(s_dir->filePath(QStringLiteral("missing.mdb"))));
    // A file that exists but is no Access database: 8192 equal bytes, enough to be read as a
    // header and be rejected for its content.
    const QString notMdb = s_dir->filePath(QStringLiteral("text.mdb"));
    QFile f(notMdb);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    db.SetName(notMdb);
    // The error may come on connecting or on the first read of the table list, so both are tried.
    // The test asks for a message and leaves its wording open.
    EXPECT_FALSE(MessageOf<EDatabaseError>([&] {
                     db.Connect();
                     db.Tables().Refresh();
                 }).isEmpty());
}

// ---- through the console program ----

/// Rows of a CSV file as Python's csv module reads them.
QList<QStringList> CsvRows(const QString &file)
{
    // The rows travel as JSON, so cells with line breaks, quotes or commas arrive unharmed. An
    // empty newline setting leaves the line breaks to the csv module, and surrogateescape lets
    // Python read bytes that are not valid UTF-8 instead of stopping.
    const ProcessResult r = RunPython(
        QStringLiteral("import csv,json,sys\n"
                       "print(json.dumps(list(csv.reader(open(sys.argv[1],newline='',"
                       "encoding='utf-8',errors='surrogateescape')))))\n"),
        {file});
    // When the script fails, its error text is shown and the result is an empty list, so the
    // caller's row count fails as well.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(r.Out).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

ProcessResult RunCapp(const QString &project)
{
    // The path is put together at compile time from the build folder, so the test runs the program
    // of the same build.
    return Run(QStringLiteral(TARNWICK_BINARY_DIR "/runners/tarnwick_capp"), {project});
}

TEST_F(AccessDatabase, ConsoleProgramExportsTablesAsTheSourceHoldsThem)
{
    QTemporaryDir out;
    // Writes project.xml into the given folder and returns its path. The thread settings are the
    // one intended difference between the two projects.
    auto makeProject = [&](const QString &dir, int threads) {
        auto project = exporttest::NewCsvProject(QString(), dir);
        project->DatabaseConnection()->ConnectionType = QStringLiteral("Access");
        project->DatabaseConnection()->DBName = s_file;
        // The cast holds because NewCsvProject creates a CSV project, whose export options have
        // this type.
        auto *formats = static_cast<TCSVWriterProperties *>(project->ExportOptions())
                            ->DataFormats();
        // In this format nn stands for the minutes, since mm is the month.
        formats->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
        formats->BooleanTrue = QStringLiteral("yes");
        formats->BooleanFalse = QStringLiteral("no");
        formats->DecimalSeparator = u'.';
        project->PerformanceOptions()->UseMultipleThreads = threads > 1;
        project->PerformanceOptions()->ThreadCount = threads;
        exporttest::AddObject(project.get(), eotTable, kPeople, QStringLiteral("people.csv"));
        // Lists the id column alone, which leaves the OLE column out of the CSV file. The call
        // chain sets the name and the next statement marks the field as exported.
        exporttest::AddObject(project.get(), eotTable, QStringLiteral("Bilder"),
                              QStringLiteral("bilder.csv"))
            ->Fields()
            ->Add()
            ->FieldName = QStringLiteral("id");
        project->ExportTables()->GetItem(1)->Fields()->GetItem(0)->Exported = true;
        TExportedObjectInfo *lang = exporttest::AddObject(
            project.get(), eotTable, QStringLiteral("Lang"), QStringLiteral("lang.csv"));
        for (const char *column : {"id", "text"}) {
            TExportFieldItem *item = lang->Fields()->Add();
            item->FieldName = QString::fromLatin1(column);
            item->Exported = true;
        }
        const QString file = dir + QStringLiteral("/project.xml");
        project->SaveToFile(file);
        return file;
    };
    const QString one = out.filePath(QStringLiteral("one"));
    const QString eight = out.filePath(QStringLiteral("eight"));
    QDir().mkpath(one);
    QDir().mkpath(eight);
    // The same export once with a single thread and once with eight; each run has its own folder,
    // so no file is overwritten.
    for (const QString &dir : {one, eight}) {
        const ProcessResult r = RunCapp(makeProject(dir, dir == one ? 1 : 8));
        EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString();
    }
    const QList<QStringList> rows = CsvRows(one + QStringLiteral("/people.csv"));
    // The first row is the header. NULL becomes an empty cell, and -2.5e10 is written out as
    // -25000000000 without an exponent.
    const QList<QStringList> want = {
        {"Nr", "Aktiv", "Klein", "Mittel", "Betrag", "Wert", "Zeit", "Roh", kNameColumn,
         "Notiz"},
        {"1", "yes", "255", "-32768", "1234.5678", "0.1", "2023-03-15 12:00:00", "",
         QString::fromUtf8("\xC3\x85sa; \"quoted\", line\nbreak"),
         QString(5000, u'm') + QString::fromUtf8("\xE2\x82\xAC")},
        {"2", "no", "", "", "", "", "", "", "", ""},
        {"3", "yes", "0", "32767", "-0.0005", "-25000000000", "1900-01-01 06:00:00", "", "x",
         "short"},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (int i = 0; i < rows.size(); ++i) {
        QStringList got = rows.at(i);
        // The header row is left alone, so the name "Roh" is still checked.
        if (i > 0 && got.size() > 7)
            got[7].clear();   // binary: written as the project's BLOB setting says
        EXPECT_EQ(got, want.at(i)) << i;
    }
    EXPECT_EQ(CsvRows(one + QStringLiteral("/bilder.csv")),
              QList<QStringList>({{"id"}, {"1"}}));
    // Byte for byte the same files, so the number of threads changes neither the order of the rows
    // nor their content.
    for (const char *name : {"people.csv", "bilder.csv", "lang.csv"})
        EXPECT_EQ(FileContents(one + u'/' + QLatin1String(name)),
                  FileContents(eight + u'/' + QLatin1String(name)))
            << name;
    // Memos of any length are written whole.
    const QList<QStringList> memos = CsvRows(one + QStringLiteral("/lang.csv"));
    // One more than the data rows, for the header; hence the i + 1 below.
    ASSERT_EQ(memos.size(), int(kLongRows.size()) + 1);
    for (int i = 0; i < int(kLongRows.size()); ++i) {
        ASSERT_EQ(memos.at(i + 1).size(), 2) << i;
        // The NULL memo passes as an empty cell, since a null and an empty QString compare equal.
        // Telling them apart is left to the test on NULL values.
        EXPECT_TRUE(memos.at(i + 1).at(1) == kLongRows[size_t(i)].Text) << i;
    }
}

TEST_F(AccessDatabase, ConsoleProgramNamesWhatTheReaderCannotRun)
{
    QTemporaryDir out;
    auto project = exporttest::NewCsvProject(QString(), out.path());
    project->DatabaseConnection()->ConnectionType = QStringLiteral("Access");
    project->DatabaseConnection()->DBName = s_file;
    // The ORDER BY is what gets this query refused; the table and column exist.
    exporttest::AddObject(project.get(), eotQuery, QStringLiteral("sorted"),
                          QStringLiteral("sorted.csv"),
                          QStringLiteral("SELECT Nr FROM \"%1\" ORDER BY Nr").arg(kPeople));
    // With a condition the OLE column goes to the driver, which cannot hand it over.
    exporttest::AddObject(project.get(), eotTable, QStringLiteral("Bilder"),
                          QStringLiteral("bilder.csv"))
        ->FilterSql = QStringLiteral("id > 0");
    const QString file = out.filePath(QStringLiteral("project.xml"));
    project->SaveToFile(file);
    const ProcessResult r = RunCapp(file);
    const QString text = QString::fromUtf8(r.Out);
    // Both messages must appear in one output, so the failure of the first object must not keep
    // the second from being tried.
    EXPECT_EQ(r.ExitCode, 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The Access reader runs only SELECT \u2026 FROM one "
                                             "table \u2026: SELECT Nr FROM")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("'Bilder.bild'"))) << text.toStdString();
}

// A NULL read through the Access kind stays NULL whatever its type, on both roads (the
// table reader and the driver), in a text export (the NULL text, apart from an empty text)
// and in an Access file written from it and read back; an empty memo and text stay empty
// where the road tells them apart (the driver gives an empty text as NULL).
TEST_F(AccessDatabase, ANullOfAnyTypeStaysNullOnEveryRoadAndInTheExport)
{
    QTemporaryDir out;
    const QString source = out.filePath(QStringLiteral("nulls.mdb"));
    {
        using namespace Jet;
        // A small file of its own, with a row of NULLs and a row of empty or zero values, so that
        // the two kinds can be told apart in the results.
        auto db = TJetDatabase::CreateNew(source);
        auto t = db->CreateTable(QStringLiteral("t"),
                                 {{"id", ctLong}, {"memo", ctMemo}, {"text", ctText, 20},
                                  {"number", ctDouble}, {"date", ctDateTime}});
        t->SetInteger(0, 1);   // NULL everywhere else
        t->PostRow();
        t->SetInteger(0, 2);
        // QString("") is empty but not null, so an empty text is stored. A default QString() is
        // what marks NULL in kLongRows.
        t->SetText(1, QString(""));
        t->SetText(2, QString(""));
        t->SetDouble(3, 0);
        t->SetDateTime(4, 45000.5);
        t->PostRow();
        t->Finish();
        db->Commit();
    }
    // Also set as the project's NULL text below, which makes a NULL in the CSV file differ from an
    // empty cell.
    const QString null = QStringLiteral("<null>");
    const QStringList allNull = {"1", null, null, null, null};
    struct TRoad
    {
        const char *Name;
        const char *Filter;   ///< a condition sends the statement to the driver
        // The second row as this road should export it. The roads differ in the text column at
        // index 2, where the driver's NULL takes the place of the empty text.
        QStringList EmptyRow;
    };
    const TRoad roads[] = {
        {"table reader", "", {"2", "", "", "0", "2023-03-15 12:00:00"}},
        {"driver", "id > 0", {"2", "", null, "0", "2023-03-15 12:00:00"}},
    };
    for (const TRoad &road : roads) {
        SCOPED_TRACE(road.Name);
        const QString dir = out.filePath(QString::fromLatin1(road.Name));
        QDir().mkpath(dir);
        // Both exports start from the same source and road. The second one saves its project over
        // the first, which has already run by then.
        for (const char *type : {"CSV", "MS Access"}) {
            auto project = exporttest::NewCsvProject(QString(), dir);
            project->DatabaseConnection()->ConnectionType = QStringLiteral("Access");
            project->DatabaseConnection()->DBName = source;
            const bool csv = QLatin1String(type) == QLatin1String("CSV");
            if (!csv) {
                project->ExportType = QLatin1String(type);
                // Must follow the change of ExportType and come before DataFormats is fetched: the
                // options are created anew for the new type, and settings made on the earlier ones
                // would be lost.
                project->RecreateExportOptions();
                project->ExportFile = dir + QStringLiteral("/back.mdb");
            }
            TDataWriterFormats *formats = project->ExportOptions()->DataFormats();
            formats->NullValue = null;
            formats->DateTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
            TExportedObjectInfo *object = exporttest::AddObject(
                project.get(), eotTable, QStringLiteral("t"),
                csv ? QStringLiteral("t.csv") : QStringLiteral("back.mdb"));
            // An empty filter means no condition, which keeps the statement on the table reader's
            // road.
            object->FilterSql = QLatin1String(road.Filter);
            // Gives the table in the Access file the name under which it is read back below.
            object->DestTableName = QStringLiteral("back");
            const QString file = dir + QStringLiteral("/project.xml");
            project->SaveToFile(file);
            const ProcessResult r = RunCapp(file);
            ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString();
        }
        const QList<QStringList> rows = CsvRows(dir + QStringLiteral("/t.csv"));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.at(1), allNull);
        EXPECT_EQ(rows.at(2), road.EmptyRow);

        // The Access file written from it, read back by the table reader.
        auto back = std::make_unique<TAccessDatabase>();
        // This copy is read without a condition on both roads, so a difference between the roads
        // comes from the export and not from reading it back.
        back->SetName(dir + QStringLiteral("/back.mdb"));
        ASSERT_TRUE(back->Connect());
        back->Tables().EnsureListLoaded();
        std::unique_ptr<TDataSet> q =
            back->CreateQuery(QStringLiteral("SELECT * FROM back"), qfForwardOnly);
        q->Open();
        ASSERT_EQ(q->FieldCount(), 5);
        ASSERT_FALSE(q->Eof());
        // Columns 1 to 4 cover memo, text, number and date; column 0 is the id and has a value.
        for (int c = 1; c < 5; ++c)
            EXPECT_TRUE(q->Field(c)->IsNull()) << c;
        q->Next();
        ASSERT_FALSE(q->Eof());
        // The empty memo survives on both roads, whereas the text column depends on the road.
        EXPECT_FALSE(q->Field(1)->IsNull());
        EXPECT_EQ(q->Field(1)->AsString(), QString());
        // On the driver's road the empty text was already NULL when it was read, so NULL is what
        // the new file must hold; on the other road it must still be an empty text.
        EXPECT_EQ(q->Field(2)->IsNull(), road.EmptyRow.at(2) == null);
        TCoreDatabase::ReleaseDataSet(q);
    }
}

} // namespace
