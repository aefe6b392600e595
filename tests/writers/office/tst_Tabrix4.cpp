// The office export family below its writers: the record loop and its events, the record
// sources, the column model, the value formats, number patterns, value reading and the text
// helpers.

#include "tests/writers/office/OfficeTestSupport.h"

#include "core/writers/QuickFileStream.h"
#include "writers/office/Tabrix4.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Office;
using namespace officetest;

namespace {

/// A component that writes nothing but a log of the loop's steps and the rows' texts.
class TRecorder : public TTabrix4FormatText
{
public:
    // One line for each step, in the order the loop takes them. It is not emptied between runs, so
    // a test that runs the component twice clears it itself.
    QStringList Log;

protected:
    // The base class begins before the line is logged, and EndExport logs before the base class
    // ends, so the overrides nest around the document as a real writer's would.
    void BeginExport() override
    {
        TTabrix4FormatText::BeginExport();
        Log << QStringLiteral("begin");
    }
    void WriteCaptionRow() override { Log << QStringLiteral("caption:") + GetCaptionRowText(); }
    void BeforeExportRows() override { Log << QStringLiteral("before"); }
    // Logs the row as the loop hands it over, with formats already applied: a row of "Ann" and
    // 1234 under the format 00000 becomes "Ann|01234".
    void WriteDataRow() override
    {
        QStringList texts;
        for (int i = 0; i < Row()->Count(); ++i)
            texts << Row()->Items(i)->Text;
        Log << texts.join(QLatin1Char('|'));
    }
    void AfterExportRows() override { Log << QStringLiteral("after"); }
    void EndExport() override
    {
        Log << QStringLiteral("end");
        TTabrix4FormatText::EndExport();
    }
};

/// A custom source of \a count records; the value of a record is "r<number>".
class TCountingSource : public TtbCustomSource4
{
public:
    explicit TCountingSource(int count)
    {
        // The new column is called "Column0" at first. Renaming it changes the name but not the
        // caption, which the caption row still shows.
        Columns()->Add()->SetColumnName(QStringLiteral("value"));
        // Sets eof on the last record, not past it: with count 3 it is asked for 1, 2 and 3 and
        // answers true at 3. It captures this, so the source must stay where it is while an export
        // uses it.
        OnGetNextRecord = [count, this](TtbCustomSource4 *, int recNo, bool &eof) {
            Asked << recNo;
            eof = recNo >= count;
        };
        OnGetColumnValue = [](TtbCustomSource4 *, int recNo, TtbCustomColumn *, QVariant &v) {
            v = QStringLiteral("r%1").arg(recNo);
        };
    }
    // The record numbers the loop asked about, in order, which shows both where it starts and that
    // it stops asking after eof.
    QList<int> Asked;
};

} // namespace

TEST(Tabrix4Loop, SkipLimitFilterAbortAndContinue)
{
    struct Case
    {
        const char *what;
        std::function<void(TRecorder &)> setUp;
        QStringList rows;
        // These numbers count from 0 at the first record after the skip, while the skipped ones
        // count from 1 at the start of the source. With skip 2 and limit 3 the rows r3, r4, r5 are
        // reported as 0, 1, 2 and the skipped ones as 1, 2.
        QList<int> exported;   // RecNo of OnExportedRecord
        QList<int> skipped;
        bool ended = true;     // AfterExportRows ran
        bool aborted = false;
    };
    const Case cases[] = {
        {"limit", [](TRecorder &c) { c.ExportRecCount = 3; }, {"r1", "r2", "r3"}, {0, 1, 2}, {}},
        {"skip and limit",
         [](TRecorder &c) {
             // The limit counts from after the skip: two records pass, then three are written,
             // which ends at r5 and not at r3.
             c.ExportRecCount = 3;
             c.SkipRecCount = 2;
         },
         {"r3", "r4", "r5"}, {0, 1, 2}, {1, 2}},
        {"a rejected record still counts",
         [](TRecorder &c) {
             c.ExportRecCount = 3;
             // r2 uses up one of the three places although it is not written, so the export ends
             // at r3 instead of going on to r4. Its number 1 is missing from the exported ones,
             // for a rejected record raises no OnExportedRecord.
             c.OnBeforeExportRow = [](TTabrix4 *, TTabrixRow *row, bool &accept) {
                 accept = row->Items(0)->Text != u"r2";
             };
         },
         {"r1", "r3"}, {0, 2}, {}},
        {"abort from the record event",
         [](TRecorder &c) {
             // The event comes after the row is written, so r2 is in the log when record 1 aborts.
             // The loop then stops, yet AfterExportRows and EndExport still run.
             c.OnExportedRecord = [](TTabrix4 *sender, int recNo) {
                 if (recNo == 1)
                     sender->Abort();
             };
         },
         {"r1", "r2"}, {0, 1}, {}, true, true},
        {"abort answered with continue",
         [](TRecorder &c) {
             c.ExportRecCount = 4;
             c.OnExportedRecord = [](TTabrix4 *sender, int recNo) {
                 if (recNo == 1)
                     sender->Abort();
             };
             // canContinue arrives as false, so an abort stands unless the handler answers
             // otherwise. With true the loop goes on to its limit and Aborted() is false at the
             // end.
             c.OnStopExport = [](TTabrix4 *, bool &canContinue) {
                 EXPECT_FALSE(canContinue);
                 canContinue = true;
             };
         },
         {"r1", "r2", "r3", "r4"}, {0, 1, 2, 3}, {}, true, false},
        {"abort before the rows",
         [](TRecorder &c) { c.OnBeginExport = [](TTabrix4 *sender) { sender->Abort(); }; },
         {}, {}, {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Source and recorder are new for each case, since both keep a position or a log from one
        // run to the next. Ten records are more than any case reads, so each one ends by its own
        // limit or abort.
        TCountingSource source(10);
        TRecorder rec;
        rec.ExportSource = esCustom;
        rec.SetCustomSource(&source);
        rec.AllowCaptions = false;
        c.setUp(rec);
        QList<int> exported, skipped;
        // The case's handler is taken out after setUp and called from the recording one, so both
        // work. The number is noted before the inner call, which is why the record that aborts is
        // still listed.
        auto inner = rec.OnExportedRecord;
        rec.OnExportedRecord = [inner, &exported](TTabrix4 *sender, int recNo) {
            exported << recNo;
            if (inner)
                inner(sender, recNo);
        };
        rec.OnSkippedRecord = [&skipped](TTabrix4 *, int recNo) { skipped << recNo; };
        rec.RunExport();
        // Rows begin with 'r' and none of the other log lines does, so this picks out the data
        // rows.
        QStringList rows;
        for (const QString &line : rec.Log)
            if (line.startsWith(u'r'))
                rows << line;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(exported, c.exported);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(rec.Log.contains(QStringLiteral("after")), c.ended);
        // An abort in OnBeginExport leaves neither rows nor an "end" line; in the other cases the
        // document is ended.
        EXPECT_EQ(rec.Log.contains(QStringLiteral("end")), c.ended || !rows.isEmpty());
        EXPECT_EQ(rec.Aborted(), c.aborted);
    }
}

TEST(Tabrix4Sources, CustomSourceRecordsAndColumns)
{
    // The handler is asked after each record whether another follows.
    TCountingSource three(3);
    TRecorder rec;
    rec.ExportSource = esCustom;
    rec.SetCustomSource(&three);
    rec.RunExport();
    // A renamed column keeps the caption it was made with.
    EXPECT_EQ(rec.Log, QStringList({"begin", "caption:Column0", "before", "r1", "r2", "r3",
                                    "after", "end"}));
    // No question for record 4: the eof given with record 3 is enough.
    EXPECT_EQ(three.Asked, QList<int>({1, 2, 3}));

    // Without the handler: no record, and never "empty".
    TtbCustomSource4 silent;
    silent.Columns()->Add();
    TRecorder none;
    none.ExportSource = esCustom;
    none.SetCustomSource(&silent);
    // Refusing empty exports changes nothing for this source: the run gives a document without
    // rows and no error.
    none.ExportEmpty = false;
    none.RunExport();
    EXPECT_EQ(none.Log, QStringList({"begin", "caption:Column0", "before", "after", "end"}));

    // Only the record the source stands on.
    TCountingSource ten(10);
    // The source is put on record 4 before the run. GoToFirstRecord = false keeps it there, and
    // CurrentRecordOnly ends the loop after that one record although six more follow.
    ten.SetRecNo(4);
    TRecorder one;
    one.ExportSource = esCustom;
    one.SetCustomSource(&ten);
    one.GoToFirstRecord = false;
    one.CurrentRecordOnly = true;
    one.AllowCaptions = false;
    one.RunExport();
    EXPECT_EQ(one.Log, QStringList({"begin", "before", "r4", "after", "end"}));

    // Column names: new ones take the first free "Column<n>"; a name another column has
    // (in any letters) or an empty one is refused.
    TtbCustomColumns columns;
    TtbCustomColumn *a = columns.Add();
    TtbCustomColumn *b = columns.Add();
    EXPECT_EQ(a->ColumnName(), QStringLiteral("Column0"));
    EXPECT_EQ(b->Caption, QStringLiteral("Column1"));
    // Both calls are refused without an error and the old name stays. "COLUMN0" collides with the
    // first column because letter case does not count.
    b->SetColumnName(QStringLiteral("COLUMN0"));
    b->SetColumnName(QString());
    EXPECT_EQ(b->ColumnName(), QStringLiteral("Column1"));
    b->SetColumnName(QStringLiteral("Other"));
    EXPECT_EQ(b->ColumnName(), QStringLiteral("Other"));
    // The third column gets "Column1", not "Column2", because renaming the second one to "Other"
    // set that name free.
    EXPECT_EQ(columns.Add()->ColumnName(), QStringLiteral("Column1"));
}

TEST(Tabrix4Sources, DataSetTestsComeFirst)
{
    struct Case
    {
        const char *what;
        std::function<void(TRecorder &, TMemoryDataSet &)> setUp;
        QString error;
    };
    const Case cases[] = {
        {"no data set", [](TRecorder &c, TMemoryDataSet &) { c.DataSet = nullptr; },
         "Export source (DataSet) is not assigned"},
        {"closed", [](TRecorder &, TMemoryDataSet &ds) { ds.Close(); },
         "Export source (DataSet) is closed"},
        {"empty and not wanted", [](TRecorder &c, TMemoryDataSet &) { c.ExportEmpty = false; },
         "Export source (DataSet) is empty"},
        {"a data-aware grid whose data source has no data set",
         [](TRecorder &c, TMemoryDataSet &) {
             // Static, because the component keeps only the address and reads the grid in
             // RunExport, after this lambda has returned.
             static TTabrixDBGrid grid;
             c.ExportSource = esDBGrid;
             c.DBGrid = &grid;
         },
         "Export source (DBGrid) is not assigned"},
        {"a data-aware grid over a closed data set",
         [](TRecorder &c, TMemoryDataSet &ds) {
             static TTabrixDBGrid grid;
             grid.DataSet = &ds;
             ds.Close();
             c.ExportSource = esDBGrid;
             c.DBGrid = &grid;
         },
         "Export source (DBGrid) is closed"},
        {"no list view", [](TRecorder &c, TMemoryDataSet &) { c.ExportSource = esListView; },
         "Export source (ListView) is not assigned"},
        {"a string grid of its fixed row alone, not wanted",
         [](TRecorder &c, TMemoryDataSet &) {
             // Two columns and one row, which is fixed: fixed rows are not records, so the grid
             // counts as empty.
             static TTabrixStringGrid grid(2, 1, 1);
             c.ExportSource = esStringGrid;
             c.StringGrid = &grid;
             c.ExportEmpty = false;
         },
         "Export source (StringGrid) is empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An open data set without records, made anew for each case because some of them close it.
        // The recorder is wired to it first, so setUp needs to change only what its case is about.
        auto ds = OpenDataSet({{"n", ftInteger}}, {});
        TRecorder rec;
        rec.DataSet = ds.get();
        c.setUp(rec, *ds);
        try {
            rec.RunExport();
            ADD_FAILURE() << "no error";
        } catch (const ETabrixError &e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        // The empty log shows that the source is tested before BeginExport; a refused export has
        // not started a document.
        EXPECT_TRUE(rec.Log.isEmpty());
    }
    // An empty source that may be exported: the caption row and no data row.
    auto ds = OpenDataSet({{"n", ftInteger}}, {});
    TRecorder rec;
    rec.DataSet = ds.get();
    rec.RunExport();
    EXPECT_EQ(rec.Log, QStringList({"begin", "caption:n", "before", "after", "end"}));
}

TEST(Tabrix4Sources, ListAndStringGridRecordsAfterSkipAndLimit)
{
    // Rows are numbered by position: "r<row>" in a grid with one fixed row.
    TTabrixStringGrid grid(1, 12, 1);
    TTabrixListView list;
    list.AddColumn(QStringLiteral("c"));
    // Row 0 of the grid is the fixed one, so its records are r1 to r11, while the list has no such
    // row and runs from i0 to i11. The same skip therefore leads to different numbers.
    for (int r = 0; r < 12; ++r) {
        grid.SetCell(0, r, QStringLiteral("r%1").arg(r));
        list.AddItem(QStringLiteral("i%1").arg(r));
    }
    struct Case
    {
        const char *what;
        TTabrixSource kind;
        // A limit of 0 means no limit.
        int skip, limit;
        bool widths;
        QStringList rows;
    };
    // Skip 2 passes r1 and r2, so five records are r3 to r7. Skip 9 leaves r10 and r11. Skipping
    // 20 of 11 records is no error and gives a document without rows.
    const Case cases[] = {
        {"grid: skip 2, 5 records", esStringGrid, 2, 5, false,
         {"r3", "r4", "r5", "r6", "r7"}},
        {"grid: skip past the end", esStringGrid, 20, 0, false, {}},
        {"grid: the last rows, widths measured first", esStringGrid, 9, 0, true,
         {"r10", "r11"}},
        {"list: skip 10", esListView, 10, 0, false, {"i10", "i11"}},
        {"list: 3 records, widths measured first", esListView, 0, 3, true,
         {"i0", "i1", "i2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TRecorder rec;
        rec.ExportSource = c.kind;
        rec.StringGrid = &grid;
        rec.ListView = &list;
        rec.SkipRecCount = c.skip;
        rec.ExportRecCount = c.limit;
        // Measuring the widths reads rows before the export does. The cases with it must still
        // give the same rows as without, so skip and limit have to start afresh afterwards.
        rec.AutoCalcColWidth = c.widths;
        rec.AllowCaptions = false;
        rec.RunExport();
        EXPECT_EQ(rec.Log, QStringList({"begin", "before"}) + c.rows + QStringList({"after", "end"}));
        // The list is back at zero open updates, so whatever updates the run began on it have been
        // ended.
        EXPECT_EQ(list.UpdateCount(), 0);
    }
}

TEST(Tabrix4Sources, ForwardOnlyDataSetCannotGoBackToItsFirstRecord)
{
    auto ds = OpenDataSet({{"n", ftInteger}}, {{1}, {2}, {3}});
    // Moves to the second record, from where this data set cannot go back. The first run asks for
    // the first record by default and so must fail.
    ds->Next();
    TRecorder rec;
    rec.DataSet = ds.get();
    try {
        rec.RunExport();
        ADD_FAILURE() << "no error";
    } catch (const ETabrixError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("cannot return to its first record")));
    }
    // The error comes after the caption row and before BeforeExportRows. EndExport still runs, so
    // a document that was begun is also ended when the loop throws.
    EXPECT_EQ(rec.Log, QStringList({"begin", "caption:n", "end"}));   // no row, document ended
    // The same recorder runs again, and its log would otherwise still hold the three lines of the
    // failed run.
    rec.Log.clear();
    rec.GoToFirstRecord = false;   // from where it stands
    rec.RunExport();
    EXPECT_EQ(rec.Log, QStringList({"begin", "caption:n", "before", "2", "3", "after", "end"}));
}

TEST(Tabrix4Columns, BuiltFromTheSourceAndThePublishedSettings)
{
    auto ds = OpenDataSet({{"id", ftInteger}, {"name", ftString}, {"x", ftFloat}, {"x", ftFloat}},
                          {{1234, "Ann", 1.5, 2.5}});
    // Lines of ExportedFields choose and rename; names the source lacks are skipped.
    TRecorder rec;
    rec.DataSet = ds.get();
    // The part before '=' picks the field and the part after it names the column. The columns
    // follow these lines, not the data set, so "name" comes before "id".
    rec.SetExportedFields({"name=Alias", "missing", "id"});
    // Looked up by the column's new name and in any letter case: "alias" finds "Alias".
    rec.Captions = QStringList{QStringLiteral("alias=The alias")};
    rec.UserFormats = QStringList{QStringLiteral("id=00000")};
    rec.RunExport();
    ASSERT_EQ(rec.Columns()->Count(), 2);
    EXPECT_EQ(rec.Columns()->Items(0)->Name, QStringLiteral("Alias"));
    // Index is the field's place in the source, counted from 0, and not the column's place in the
    // export. "name" is the second field, hence 1 for the first column.
    EXPECT_EQ(rec.Columns()->Items(0)->Index, 1);
    EXPECT_EQ(rec.Columns()->Items(1)->Caption, QStringLiteral("id"));
    // GetCaptionRowText joins the captions with nothing between them, so "The alias" and "id" run
    // together.
    EXPECT_EQ(rec.Log.at(1), QStringLiteral("caption:The aliasid"));
    // Entry 3 is the first data row, after "begin", the captions and "before".
    EXPECT_EQ(rec.Log.at(3), QStringLiteral("Ann|01234"));
    // The digit width of a 4-byte integer with a grouping format: 10 digits + 3 separators.
    auto ds2 = OpenDataSet({{"id", ftInteger}, {"x", ftFloat}, {"x", ftFloat}},
                           {{1234567, 1.5, 2.5}});
    TRecorder all;
    all.DataSet = ds2.get();
    all.RunExport();
    EXPECT_EQ(all.Columns()->Items(0)->Width, 13);
    EXPECT_EQ(all.Columns()->Items(0)->Format, QStringLiteral("#,###,##0"));
    // Two columns of one name each keep their own value.
    EXPECT_EQ(all.Log.at(3), QStringLiteral("1,234,567|1.50|2.50"));

    // A component that does not publish Formats builds its columns without type formats.
    auto ds3 = OpenDataSet({{"id", ftInteger}}, {{5}});
    TTabrix4 plain;
    plain.DataSet = ds3.get();
    plain.RunExport();
    EXPECT_EQ(plain.Columns()->Items(0)->Format, QString());
}

TEST(Tabrix4Columns, ListAndGridColumnsAreAsWideAsTheirControlsShowThem)
{
    // A column's width in characters is its pixel width over the width of "X" on the
    // control's canvas: 8 pixels without one, and also when the canvas measures "X" as 0.
    auto orders = [] {
        return OpenDataSet({{"name", ftString, 0, 0, 40}, {"id", ftInteger}}, {{"Ann", 1}});
    };
    // Declared outside the loop because the grid holds a plain pointer to it. Each run exchanges
    // the data set and then points the grid at the new one.
    std::unique_ptr<TMemoryDataSet> ds;
    TTabrixListView list;
    list.AddColumn(QStringLiteral("Name"));   // the default width
    list.AddColumn(QStringLiteral("A rather long caption"), 120);
    list.AddItem(QStringLiteral("Ann"), {QStringLiteral("x")});
    TTabrixDBGrid grid;
    // The field could hold 40 characters, yet the expected width is 8 or 9: the grid's own column
    // decides, not the field.
    grid.AddColumn(QStringLiteral("name"));   // not the field's 40 characters
    grid.AddColumn(QStringLiteral("id"), QString(), 200);
    TTabrixStringGrid strings(2, 2, 1);
    strings.SetCell(0, 0, QStringLiteral("Part"));
    strings.SetColWidth(1, 100);
    auto x7 = [](const QString &text) { return 7 * int(text.size()); };
    auto blind = [](const QString &) { return 0; };
    struct Case
    {
        const char *what;
        TTabrixSource kind;
        TTabrixControl *control;
        std::function<int(const QString &)> canvas;
        std::vector<int> widths;
    };
    // The quotient is cut, not rounded: 200 pixels are 25 characters of 8, and 200 / 7 = 28.57
    // gives 28. Likewise 120 / 7 = 17.14 gives 17 and 100 / 8 = 12.5 gives 12. Columns without a
    // set width follow the same rule from their control's default.
    const Case cases[] = {
        {"list without a canvas", esListView, &list, nullptr, {6, 15}},
        {"list on a canvas", esListView, &list, x7, {7, 17}},
        {"list on a canvas that cannot measure", esListView, &list, blind, {6, 15}},
        {"data-aware grid without a canvas", esDBGrid, &grid, nullptr, {8, 25}},
        {"data-aware grid on a canvas", esDBGrid, &grid, x7, {9, 28}},
        {"string grid without a canvas", esStringGrid, &strings, nullptr, {8, 12}},
        {"string grid on a canvas", esStringGrid, &strings, x7, {9, 14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The controls are shared by the cases, so the canvas is set for this run and taken away
        // again at the end of the loop body.
        c.control->Canvas = c.canvas;
        ds = orders();   // read forward only: one per run
        grid.DataSet = ds.get();
        TRecorder rec;
        rec.ExportSource = c.kind;
        rec.ListView = &list;
        rec.DBGrid = &grid;
        rec.StringGrid = &strings;
        rec.RunExport();
        ASSERT_EQ(rec.Columns()->Count(), int(c.widths.size()));
        for (int i = 0; i < rec.Columns()->Count(); ++i)
            EXPECT_EQ(rec.Columns()->Items(i)->Width, c.widths[size_t(i)]) << i;
        // Left out for the data-aware grid, whose second column is the integer "id" and not a
        // text. For the list without a canvas the type is CHAR(15).
        if (c.kind != esDBGrid) {   // a text column's SQL type carries its width
            EXPECT_EQ(rec.Columns()->Items(1)->SQLType,
                      QStringLiteral("CHAR(%1)").arg(c.widths[1]));
        }
        c.control->Canvas = nullptr;
    }
}

TEST(Tabrix4Formats, SettersAndAssign)
{
    TTabrixFormats f;
    const TTabrixFormats::TDefaults &d = TTabrixFormats::Defaults();
    EXPECT_EQ(d.IntegerFormat, QStringLiteral("#,###,##0"));
    EXPECT_EQ(d.FloatFormat, QStringLiteral("#,###,##0.00"));
    // An empty text is not taken as a format for integers, dates or the true word; the default
    // stays in force. The float format differs and keeps the empty text, and the null text loses
    // its outer blanks.
    f.SetIntegerFormat(QString());
    f.SetFloatFormat(QString());
    f.SetDateFormat(QString());
    f.SetBooleanTrue(QString());
    f.SetNULLString(QStringLiteral("  n/a  "));
    EXPECT_EQ(f.IntegerFormat(), d.IntegerFormat);
    EXPECT_EQ(f.FloatFormat(), QString());   // any text, the empty one too
    EXPECT_EQ(f.DateFormat(), d.DateFormat);
    EXPECT_EQ(f.BooleanTrue(), QStringLiteral("true"));
    EXPECT_EQ(f.NULLString(), QStringLiteral("n/a"));

    TTabrixFormats g;
    f.DecimalSeparator = QLatin1Char(',');
    f.KeepOriginalFormat = true;
    f.SetTimeFormat(QStringLiteral("hh.nn"));
    // Assign carries over the plain fields as well as those behind setters. The empty float format
    // arrives empty, so the copy does not fall back to the default.
    g.Assign(&f);
    EXPECT_EQ(g.DecimalSeparator, QLatin1Char(','));
    EXPECT_TRUE(g.KeepOriginalFormat);
    EXPECT_EQ(g.TimeFormat(), QStringLiteral("hh.nn"));
    EXPECT_EQ(g.NULLString(), QStringLiteral("n/a"));
    EXPECT_EQ(g.FloatFormat(), QString());
}

TEST(Tabrix4Values, NumberPatterns)
{
    struct Case
    {
        const char *pattern;
        // The type decides which method is tested. A qint64 and a decimal text can hold digits
        // that a double would lose, such as those of 9223372036854775807.
        QVariant value;   // double, qint64, or a decimal text
        const char *text;
        // The separators written to the result. The pattern itself keeps '.' and ',' in either
        // case: "#,##0.00" with these two swapped turns 1234.5 into "1.234,50".
        QChar dec = QLatin1Char('.'), thousand = QLatin1Char(',');
    };
    // Halves go away from zero by decimal digits: -1.25 gives 1.3, and 2.675 gives 2.68 although
    // its binary value lies just below. Sections separated by ';' serve positive, negative and
    // zero values. A negative section brings its own sign marks, so "0;0" shows -5 as "5".
    // Literals between digit places stay put while digits fill from the right: 123-45-6789.
    const Case cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -0.001, "0.00"},   // rounded to zero: no sign
        {"0.00", 2.675, "2.68"},
        {"#", 0.0, ""},
        {"0", 0.0, "0"},
        {"0.##", 1.0, "1"},
        {"0.##", 1.5, "1.5"},
        {"#,###,##0", QVariant(qint64(9223372036854775807LL)), "9,223,372,036,854,775,807"},
        {"#,###,##0", QVariant(qint64(-9223372036854775807LL - 1)),
         "-9,223,372,036,854,775,808"},
        {"0.0;(0.0);zero", -1.25, "(1.3)"},
        {"0.0;(0.0);zero", 0.0, "zero"},
        {"0.0;;zero", -2.0, "-2.0"},   // an empty negative section: the positive one
        {"000-00-0000", QVariant(qint64(123456789)), "123-45-6789"},
        {"0.00E+00", 12345.0, "1.23E+04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"'$'#,##0.00", 5.0, "$5.00"},
        {"\"EUR \"0.00", 5.0, "EUR 5.00"},
        {"", 1.5, "1.5"},
        {"#,##0.00", 1234.5, "1.234,50", QLatin1Char(','), QLatin1Char('.')},
        {"#,##0.00", QStringLiteral("12345678901234567890.125"),
         "12,345,678,901,234,567,890.13"},
        {"0.000", QStringLiteral("-0.0004"), "0.000"},
        // Digit places alone: the plain digits, zero only where a '0' place shows it.
        {"0", QVariant(qint64(0)), "0"},
        {"0", QVariant(qint64(-7)), "-7"},
        {"0", QVariant(qint64(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {"##0", QVariant(qint64(123456)), "123456"},
        {"#", QVariant(qint64(0)), ""},
        {"#", QVariant(qint64(-12)), "-12"},
        {"00", QVariant(qint64(5)), "05"},
        {"0;0", QVariant(qint64(-5)), "5"},
    };
    for (const Case &c : cases) {
        const TNumberPattern p(QString::fromLatin1(c.pattern), c.dec, c.thousand);
        QString text;
        if (c.value.typeId() == QMetaType::LongLong)
            text = p.Format(c.value.toLongLong());
        else if (c.value.typeId() == QMetaType::QString)
            text = p.FormatDecimal(c.value.toString());
        else
            text = p.Format(c.value.toDouble());
        EXPECT_EQ(text, QString::fromLatin1(c.text))
            << c.pattern << " " << c.value.toString().toStdString();
    }
}

TEST(Tabrix4Values, GeneralNumberTextIsExactAndShort)
{
    // The notation changes with the size: 123456789012345 stays plain and 1E15 does not, 0.00001
    // stays plain and -1.5E-7 does not. The exponent has no plus sign or leading zeros, and
    // negative zero keeps its sign.
    const std::pair<double, const char *> cases[] = {
        {0.1, "0.1"}, {1e20, "1E20"}, {-1.5e-7, "-1.5E-7"}, {0.00001, "0.00001"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {0.30000000000000004,
        "0.30000000000000004"}, {-0.0, "-0"}, {0.0, "0"}, {2.5, "2.5"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(GeneralNumberText(value), QString::fromLatin1(text)) << value;
    // A value that is not a number has no text at all.
    EXPECT_EQ(GeneralNumberText(std::nan("")), QString());
}

TEST(Tabrix4Values, DetectValueType)
{
    // The words for true and false are passed in and matched in any letter case, so "TRUE" is a
    // boolean. An empty text is a string, and a date followed by a time is a type of its own.
    const std::pair<const char *, TTabrixColType> cases[] = {
        {"", ectString},          {"TRUE", ectBoolean},      {"false", ectBoolean},
        {"12", ectInteger},       {"12.5", ectFloat},        {"10:30", ectTime},
        {"2024-01-02", ectDate},  {"2024-01-02 10:30", ectDateTime},
        {"abc", ectString}};
    for (const auto &[text, type] : cases)
        EXPECT_EQ(DetectValueType(QString::fromLatin1(text), QStringLiteral("true"),
                                  QStringLiteral("false")),
                  type)
            << text;
}

TEST(Tabrix4Helpers, TextsPositionsReplaceAndCodePages)
{
    // Positions count from 1 and 0 means not found. The start itself is included: "c" is found
    // from 3 but not from 4. An empty search text is not found either.
    EXPECT_EQ(WidePosFrom(QStringLiteral("c"), QStringLiteral("abc"), 3), 3);
    EXPECT_EQ(WidePosFrom(QStringLiteral("c"), QStringLiteral("abc"), 4), 0);
    EXPECT_EQ(WidePos(QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(ReplaceText(QStringLiteral("Hello World hello"), QStringLiteral("HELLO"),
                          QStringLiteral("bye"), rfReplaceAll | rfIgnoreCase),
              QStringLiteral("bye World bye"));
    // Without flags only the first match is replaced; the case above needs both flags to reach
    // "Hello" and "hello".
    EXPECT_EQ(ReplaceText(QStringLiteral("a-a-a"), QStringLiteral("a"), QStringLiteral("b"), 0),
              QStringLiteral("b-a-a"));

    TTabrixFormats german;
    german.DecimalSeparator = QLatin1Char(',');
    german.ThousandSeparator = QLatin1Char('.');
    // The result uses '.' for decimals and ',' for groups whatever the formats say. Both have to
    // be exchanged in one go: replacing one after the other would mix them up. The group marks are
    // kept, not removed.
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1.234,5"), german), QStringLiteral("1,234.5"));
    TTabrixFormats plain;
    EXPECT_EQ(NormalizeNumberText(QStringLiteral("1,234.5"), plain), QStringLiteral("1,234.5"));
    EXPECT_EQ(NormalizeFormatPattern(QStringLiteral("#.##0,00"), german),
              QStringLiteral("#,##0.00"));

    // 0x8E is the e acute of this code page, and the Cyrillic letter it lacks becomes a question
    // mark.
    EXPECT_EQ(WideToCodePage(QStringLiteral("\u00e9x\u0416"), cpMacintosh),
              QByteArray("\x8Ex?"));
    // The letter and its combining accent are two characters but one byte, so they are joined
    // before the conversion; apart, the accent would have no byte of its own.
    EXPECT_EQ(WideToCodePage(QStringLiteral("e\u0301"), cpOem), QByteArray("\x82"));   // composed
    EXPECT_EQ(WideToCodePage(QString(), cpOem), QByteArray());

    // The extra bit 0x80 does not count for the name; a kind that is not known gives an empty one.
    EXPECT_EQ(SourceKindName(esCustom | 0x80), QStringLiteral("CustomSource"));
    EXPECT_EQ(SourceKindName(9), QString());
    EXPECT_EQ(GetText(1), QString());
    // The provider fills in one text only. For the other ids it leaves the text alone, and GetText
    // then falls back to the built-in wording, as the sSourceClosed line below shows.
    TTabrixLocale::Instance().TextProvider = [](int id, QString &text) {
        if (id == sSourceEmpty)
            text = QStringLiteral("Quelle (%s) ist leer");
    };
    EXPECT_EQ(FormatText(sSourceEmpty, QStringLiteral("DataSet")),
              QStringLiteral("Quelle (DataSet) ist leer"));
    EXPECT_EQ(GetText(sSourceClosed), QStringLiteral("Export source (%s) is closed"));
    // The locale is one instance for the whole process. Left in place, the provider would change
    // the "is empty" message that other tests compare word for word.
    TTabrixLocale::Instance().TextProvider = nullptr;
}

TEST(Tabrix4Helpers, TextWidthInControl)
{
    TTabrixStringGrid grid(1, 1, 0);
    // A canvas of a proportional font: "i" narrow, everything else 7 pixels.
    auto canvas = [](const QString &text) {
        int width = 0;
        // Adds up the characters, so "Xiii" is 7 + 3 * 3 = 16. A method that measured one letter
        // and multiplied would give 28.
        for (QChar c : text)
            width += c == u'i' ? 3 : 7;
        return width;
    };
    struct Case
    {
        const char *what;
        const TTabrixControl *control;
        std::function<int(const QString &)> canvas;
        QString text;
        int width;
    };
    // A canvas that measures 0 gives 0 here, unlike the column widths, which then use 8 pixels.
    // The 8 applies only where there is no canvas: "Zürich" is 6 * 8 = 48.
    const Case cases[] = {
        {"no control", nullptr, nullptr, QStringLiteral("abc"), 0},
        {"no text", &grid, canvas, QString(), 0},
        {"no text, no canvas", &grid, nullptr, QString(), 0},
        {"on the control's canvas", &grid, canvas, QStringLiteral("Xiii"), 16},
        {"a canvas that cannot measure now", &grid, [](const QString &) { return 0; },
         QStringLiteral("X"), 0},
        {"no canvas: 8 a character", &grid, nullptr, QStringLiteral("Zürich"), 48},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        grid.Canvas = c.canvas;
        EXPECT_EQ(TextWidthInControl(c.control, c.text), c.width);
    }
}

TEST(Tabrix4Helpers, LowLevelWriterEncodings)
{
    TTestFolder folder;
    // The same two characters, "a" and e acute, in each encoding: UTF-8 for 3, little-endian
    // UTF-16 for 4, little-endian UTF-32 for 5 and a one-byte code page for 2. None starts with a
    // byte-order mark. The lengths are given where the bytes contain zeros, which would otherwise
    // end the array early.
    const std::pair<int, QByteArray> cases[] = {
        {3, QByteArray("a\xC3\xA9")},
        {4, QByteArray("a\0\xE9\0", 4)},
        {5, QByteArray("a\0\0\0\xE9\0\0\0", 8)},
        {2, QByteArray("a\x8E")},
    };
    for (const auto &[encoding, bytes] : cases) {
        const QString file = folder.Path(QStringLiteral("w%1.txt").arg(encoding));
        {
            TTabrix4 owner;
            // The writer takes its encoding from the owner, so this is set before the writer is
            // made.
            owner.SetTextEncoding(encoding);
            TQuickFileStream stream(file, 4096);
            TTabrixWriter writer(&owner, &stream);
            writer.Write(QStringLiteral("a\u00e9"));
            // An empty text must add no bytes, not even a terminator.
            writer.Write(QString());
            stream.Close();
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes) << encoding;
    }
    // AlignmentName needs neither owner nor stream, so both may be null here. A number outside the
    // known alignments gives a text of its own instead of an error.
    TTabrixWriter writer(nullptr, nullptr);
    EXPECT_EQ(writer.AlignmentName(1), QStringLiteral("Center alignment"));
    EXPECT_EQ(writer.AlignmentName(7), QStringLiteral("Unknown alignment"));
}
