/*
 * Builds a new table row by row. The Set methods check a value and keep its bytes in the cell of
 * its column; PostRow encodes the cells onto the open data page, moving long values to pages of
 * their own when the row is too large, and clears them for the next row. Finish must come last: it
 * writes the pages still open, the usage maps, the definition with the final row count, and the
 * catalog entry. One data page and one shared long value page are held in memory at a time.
 */
#include "core/writers/jet/JetTableWriter.h"

#include "core/writers/jet/JetCatalog.h"

#include <algorithm>
#include <cstring>

namespace Jet {

namespace {

// Long values: the 12-byte field in the row, then inline bytes, one long value row or a chain
// of rows that each start with the pointer to the next.
constexpr int kLongValueHeader = 12;
// The top two bits of a long value's first field tell how it is stored, neither set meaning a
// chain; the other 30 hold its length, hence the limit below.
constexpr quint32 lvInline = 0x80000000;
constexpr quint32 lvSingleRow = 0x40000000;
constexpr quint32 kMaxLongValue = 0x3FFFFFFF;
// Each row of a chain gives 4 bytes to the pointer to the next.
constexpr int kChainChunk = TDataPageBuilder::MaxRowSize - 4;

} // namespace

TJetTableWriter::TJetTableWriter(TJetPageFile &file, TJetCatalog &catalog, const QString &name,
                                 std::unique_ptr<TTableLayout> layout)
    : m_file(file), m_catalog(catalog), m_name(name), m_layout(std::move(layout))
{
    m_cells.resize(m_layout->Columns.size());
    // Taken before any row is posted, because each data page names the definition page as its
    // owner. Both pages stay blank until Finish, when the counts and maps are known.
    m_definitionPage = file.AllocatePage();
    m_mapPage = file.AllocatePage();
    TPage blank{};
    file.WritePage(m_definitionPage, blank.data());
    file.WritePage(m_mapPage, blank.data());
}

TJetTableWriter::~TJetTableWriter() = default;

const QString &TJetTableWriter::TableName() const
{
    return m_name;
}

int TJetTableWriter::ColumnCount() const
{
    return int(m_layout->Columns.size());
}

const TColumnDef &TJetTableWriter::Column(int index) const
{
    return m_layout->Columns[size_t(index)].Def;
}

// Always throws, so callers go on without an else. The row being built is not counted yet, hence
// the + 1.
void TJetTableWriter::ValueError(int column, const QString &text) const
{
    // The three texts go in one call: with separate calls a "%3" inside a table's name would be
    // replaced by the next argument.
    throw EJetError(QStringLiteral("Row %1 of the table '%2', column '%3': %4")
                        .arg(m_rowCount + 1)
                        .arg(m_name, Column(column).Name, text));
}

void TJetTableWriter::CheckIndex(int column) const
{
    if (column < 0 || column >= ColumnCount())
        throw EJetError(
            QStringLiteral("The table '%1' has no column %2.").arg(m_name).arg(column));
}

void TJetTableWriter::CheckColumn(int column, std::initializer_list<TColumnType> types) const
{
    // Comes first, since Column does not check its index.
    CheckIndex(column);
    const TColumnType type = Column(column).Type;
    if (std::find(types.begin(), types.end(), type) == types.end())
        ValueError(column, QStringLiteral("a value of the wrong kind for a %1 column")
                               .arg(ColumnTypeName(type)));
}

void TJetTableWriter::SetNull(int column)
{
    CheckIndex(column);
    // The old bytes stay in the cell; nothing reads them while Null is set. On the counter column
    // this asks PostRow for the next number.
    m_cells[size_t(column)].Null = true;
}

void TJetTableWriter::SetInteger(int column, qint64 value)
{
    CheckColumn(column, {ctByte, ctInteger, ctLong});
    TCellValue &cell = m_cells[size_t(column)];
    const TColumnType type = Column(column).Type;
    // The range is tested on the 64-bit value, before the casts below would cut it: 256 in a byte
    // column fails instead of becoming 0.
    qint64 low = INT32_MIN, high = INT32_MAX;
    if (type == ctByte) {
        low = 0;
        high = 255;
    } else if (type == ctInteger) {
        low = INT16_MIN;
        high = INT16_MAX;
    }
    if (value < low || value > high)
        ValueError(column, QStringLiteral("the value %1 is outside the range of a %2 column "
                                          "(%3 to %4)")
                               .arg(value)
                               .arg(ColumnTypeName(type))
                               .arg(low)
                               .arg(high));
    cell.Null = false;
    if (type == ctByte)
        cell.Fixed[0] = char(value);
    else if (type == ctInteger)
        Put16(cell.Fixed, quint32(value));
    else
        Put32(cell.Fixed, quint32(value));
    // A number given by the caller moves the counter past it: after 10 the next is 11, while a
    // lower one leaves it alone.
    if (column == m_layout->AutoNumberColumn && value >= m_nextAutoNumber)
        m_nextAutoNumber = value + 1;
}

void TJetTableWriter::SetBoolean(int column, bool value)
{
    CheckColumn(column, {ctBoolean});
    m_cells[size_t(column)].Null = false;
    m_cells[size_t(column)].Bool = value;
}

// Stores the low half first. The column is not checked here; each caller does that before.
void TJetTableWriter::Set64(int column, quint64 bits)
{
    TCellValue &cell = m_cells[size_t(column)];
    cell.Null = false;
    Put32(cell.Fixed, quint32(bits));
    Put32(cell.Fixed + 4, quint32(bits >> 32));
}

void TJetTableWriter::SetDouble(int column, double value)
{
    CheckColumn(column, {ctDouble});
    quint64 bits;
    // Copies the bit pattern; a cast would turn 1.5 into 1.
    std::memcpy(&bits, &value, 8);
    Set64(column, bits);
}

void TJetTableWriter::SetMoney(int column, qint64 tenThousandths)
{
    CheckColumn(column, {ctMoney});
    // The value is already scaled: 12.34 arrives as 123400.
    Set64(column, quint64(tenThousandths));
}

void TJetTableWriter::SetDateTime(int column, double days)
{
    // Whole days with the time as the fraction: 1.5 is noon on 1899-12-31.
    CheckColumn(column, {ctDateTime});
    quint64 bits;
    std::memcpy(&bits, &days, 8);
    Set64(column, bits);
}

void TJetTableWriter::SetText(int column, const QString &text)
{
    CheckColumn(column, {ctText, ctMemo});
    const TColumnDef &def = Column(column);
    // Lengths are counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (def.Type == ctText && text.size() > def.Size)
        ValueError(column, QStringLiteral("the text is %1 characters long; the column holds at "
                                          "most %2")
                               .arg(text.size())
                               .arg(def.Size));
    if (def.Type == ctMemo && qint64(text.size()) * 2 > qint64(kMaxLongValue))
        ValueError(column, QStringLiteral("the text is %1 characters long; a memo holds at most "
                                          "%2")
                               .arg(text.size())
                               .arg(kMaxLongValue / 2));
    TCellValue &cell = m_cells[size_t(column)];
    cell.Null = false;
    // The cell may still hold the bytes of an earlier row.
    cell.Var.resize(0);
    // Text that starts with the bytes FF FE reads as compressed text; such a value is
    // written as compressed text that switches to two-byte characters at once.
    if (!text.isEmpty() && text.at(0) == QChar(0xFEFF) && !def.FixedLength)
        cell.Var.append("\xFF\xFE\x00", 3);
    AppendUtf16(cell.Var, text);
    // The blanks bring the cell to exactly Size * 2 bytes, which is what EncodeRow copies for
    // fixed text without looking at the cell's length.
    if (def.Type == ctText && def.FixedLength)
        for (qsizetype i = text.size(); i < def.Size; ++i)
            cell.Var.append(" \0", 2);
}

void TJetTableWriter::SetBytes(int column, const QByteArray &bytes)
{
    CheckColumn(column, {ctBinary, ctOle});
    const TColumnDef &def = Column(column);
    if (def.Type == ctBinary && bytes.size() > def.Size)
        ValueError(column, QStringLiteral("the value is %1 bytes long; the column holds at most "
                                          "%2")
                               .arg(bytes.size())
                               .arg(def.Size));
    if (def.Type == ctOle && qint64(bytes.size()) > qint64(kMaxLongValue))
        ValueError(column, QStringLiteral("the value is %1 bytes long; an OLE value holds at "
                                          "most %2")
                               .arg(bytes.size())
                               .arg(kMaxLongValue));
    TCellValue &cell = m_cells[size_t(column)];
    // An empty array is stored as an empty value, not as NULL.
    cell.Null = false;
    cell.Var = bytes;
}

// Writes the open page, if there is one, and leaves none open, so the next row starts a new one.
// The usage map needs no change, as PostRow adds the page when it opens it.
void TJetTableWriter::FlushDataPage()
{
    if (!m_data)
        return;
    m_file.WritePage(m_dataPage, m_data->Data());
    m_data.reset();
    m_dataPage = 0;
}

void TJetTableWriter::FlushLongValuePage()
{
    if (!m_longValues)
        return;
    m_file.WritePage(m_longValuePage, m_longValues->Data());
    m_longValues.reset();
    m_longValuePage = 0;
}

// Stores a value outside its row and returns the pointer to its first row; typeBits tells whether
// that row is the whole value or the head of a chain. Called only for values PostRow moves out.
quint32 TJetTableWriter::StoreLongValue(const QByteArray &bytes, quint32 &typeBits)
{
    TJetPageFile &file = m_file;
    // Adds a row to the shared long value page, first replacing that page when the row does not
    // fit.
    const auto rowOnPage = [&](const char *data, int size) {
        if (!m_longValues || !m_longValues->Fits(size)) {
            FlushLongValuePage();
            m_longValuePage = file.AllocatePage();
            m_longValuePages.Add(m_longValuePage);
            m_longValues = std::make_unique<TDataPageBuilder>(TDataPageBuilder::LongValueOwner());
        }
        const int row = m_longValues->AddRow(data, size);
        return MakeRowPointer(m_longValuePage, row);
    };
    const int size = int(bytes.size());
    if (size <= TDataPageBuilder::MaxRowSize) {
        typeBits = lvSingleRow;
        return rowOnPage(bytes.constData(), size);
    }
    // A chain: each row holds the pointer to the next and a part of the value. Written from
    // the last part to the first, so every pointer is known when its row is written; every
    // part but the last fills a page of its own.
    typeBits = 0;
    // Rounded up: two and a half chunks make three rows.
    const int chunks = (size + kChainChunk - 1) / kChainChunk;
    // A zero pointer ends the chain, and the last part, written first, gets it.
    quint32 next = 0;
    QByteArray row;
    for (int i = chunks - 1; i >= 0; --i) {
        const int from = i * kChainChunk;
        const int length = std::min(kChainChunk, size - from);
        row.resize(4 + length);
        Put32(row.data(), next);
        std::memcpy(row.data() + 4, bytes.constData() + from, size_t(length));
        // Only a last part that is not full goes to the shared page. The others are written at
        // once to new pages, so the shared page stays open for later values.
        if (i == chunks - 1 && length < kChainChunk) {
            next = rowOnPage(row.constData(), int(row.size()));
        } else {
            const quint32 page = file.AllocatePage();
            m_longValuePages.Add(page);
            TDataPageBuilder full(TDataPageBuilder::LongValueOwner());
            full.AddRow(row.constData(), int(row.size()));
            file.WritePage(page, full.Data());
            next = MakeRowPointer(page, 0);
        }
    }
    return next;
}

void TJetTableWriter::PostRow()
{
    if (m_finished)
        throw EJetError(QStringLiteral("The table '%1' is already finished.").arg(m_name));
    const TTableLayout &layout = *m_layout;
    const int autoColumn = layout.AutoNumberColumn;
    // SetInteger both fills the cell and moves the counter on, and it throws when the counter has
    // passed the range of a long.
    if (autoColumn >= 0 && m_cells[size_t(autoColumn)].Null)
        SetInteger(autoColumn, m_nextAutoNumber);

    // Long values stay in the row while it fits a page; else the largest move out first.
    int size = layout.RowOverhead();
    std::vector<int> longColumns;
    for (size_t i = 0; i < layout.Columns.size(); ++i) {
        const TColumnLayout &c = layout.Columns[i];
        const TCellValue &cell = m_cells[i];
        if (c.Fixed || cell.Null)
            continue;
        size += int(cell.Var.size());
        if (IsLongType(c.Def.Type)) {
            size += kLongValueHeader;
            longColumns.push_back(int(i));
        }
    }
    // Moving the largest first lets as few values as possible leave the row.
    std::sort(longColumns.begin(), longColumns.end(), [this](int a, int b) {
        return m_cells[size_t(a)].Var.size() > m_cells[size_t(b)].Var.size();
    });
    std::vector<bool> outside(layout.Columns.size(), false);
    for (int column : longColumns) {
        if (size <= TDataPageBuilder::MaxRowSize)
            break;
        // Only the bytes leave; the header stays. A memo of 5000 bytes counts 5012 in the row
        // before and 12 after.
        size -= int(m_cells[size_t(column)].Var.size());
        outside[size_t(column)] = true;
    }
    // Text and binary values cannot move out, and each long value still needs its header, so a row
    // can remain too large. Nothing has been stored for it at this point.
    if (size > TDataPageBuilder::MaxRowSize) {
        int largest = -1;
        for (size_t i = 0; i < layout.Columns.size(); ++i)
            if (!layout.Columns[i].Fixed && !outside[i] && !m_cells[i].Null
                && (largest < 0 || m_cells[i].Var.size() > m_cells[size_t(largest)].Var.size()))
                largest = int(i);
        throw EJetError(QStringLiteral("Row %1 of the table '%2' needs %3 bytes; a row holds at "
                                       "most %4 bytes (the largest value is in the column '%5').")
                            .arg(m_rowCount + 1)
                            .arg(m_name)
                            .arg(size)
                            .arg(TDataPageBuilder::MaxRowSize)
                            .arg(largest >= 0 ? Column(largest).Name : QString()));
    }
    // Replaces each long value by its row field before EncodeRow, which appends the cell as it is.
    // Values moved out are stored first, as the field needs their pointer.
    for (int column : longColumns) {
        TCellValue &cell = m_cells[size_t(column)];
        const QByteArray value = cell.Var;
        QByteArray field(kLongValueHeader, '\0');
        if (outside[size_t(column)]) {
            quint32 type = 0;
            const quint32 pointer = StoreLongValue(value, type);
            // Length and kind share the first four bytes: 3000 bytes in a single row give
            // 0x40000BB8.
            Put32(field.data(), type | quint32(value.size()));
            Put32(field.data() + 4, pointer);
        } else {
            // The value follows its header: 10 bytes give 0x8000000A, eight zero bytes and the
            // data, 22 bytes in all.
            Put32(field.data(), lvInline | quint32(value.size()));
            field.append(value);
        }
        cell.Var = field;
    }
    EncodeRow(layout, m_cells, m_row);

    // The size was checked above, so a row that does not fit here needs only a fresh page.
    if (m_data && !m_data->Fits(int(m_row.size())))
        FlushDataPage();
    if (!m_data) {
        TJetPageFile &file = m_file;
        m_dataPage = file.AllocatePage();
        m_dataPages.Add(m_dataPage);
        m_data = std::make_unique<TDataPageBuilder>(m_definitionPage);
    }
    m_data->AddRow(m_row.constData(), int(m_row.size()));
    ++m_rowCount;
    // The definition keeps the row count as a signed 32-bit number.
    if (m_rowCount > INT32_MAX)
        throw EJetError(QStringLiteral("The table '%1' would pass %2 rows.")
                            .arg(m_name)
                            .arg(INT32_MAX));
    // A column not set for the next row is then NULL instead of repeating this row's value.
    for (TCellValue &cell : m_cells)
        cell.Null = true;
}

// A second call does nothing. The flag is set before the writing, so after a failure part way
// neither another Finish nor PostRow goes on.
void TJetTableWriter::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    TJetPageFile &file = m_file;
    FlushDataPage();
    FlushLongValuePage();

    // The map page: data pages, their free space (none kept), long value pages, the same.
    m_dataPages.AllocateBitmapPages(file);
    m_longValuePages.AllocateBitmapPages(file);
    const TUsageMap none;
    // The order matters: EncodeDefinition points to these rows by number, 0 and 1 for data pages,
    // 2 and 3 for long values.
    const QByteArray rows[4] = {m_dataPages.Encode(file), none.Encode(file),
                                m_longValuePages.Encode(file), none.Encode(file)};
    TDataPageBuilder maps(0);
    for (const QByteArray &row : rows)
        maps.AddRow(row.constData(), int(row.size()));
    file.WritePage(m_mapPage, maps.Data());

    // The definition, over as many pages as it needs.
    const qint32 autoNumber = m_layout->AutoNumberColumn >= 0
                                  ? qint32(std::min<qint64>(m_nextAutoNumber, INT32_MAX)) : 0;
    // Encoded only now, as it holds the final row count and counter.
    const QByteArray def =
        m_layout->EncodeDefinition(qint32(m_rowCount), autoNumber, m_mapPage);
    std::vector<quint32> pages = {m_definitionPage};
    // The first page takes a full page of the run, which includes its header; each later one has 8
    // bytes less room. With pages of 4096 bytes a definition of 9000 splits into 4096, 4088 and
    // 816.
    for (qsizetype rest = def.size() - PageSize; rest > 0; rest -= PageSize - 8)
        pages.push_back(file.AllocatePage());
    qsizetype at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        TPage page{};
        qsizetype length;
        if (i == 0) {
            length = std::min<qsizetype>(PageSize, def.size());
            std::memcpy(page.data(), def.constData(), size_t(length));
        } else {
            length = std::min<qsizetype>(PageSize - 8, def.size() - at);
            page[0] = char(ptTableDef);
            page[1] = 1;
            std::memcpy(page.data() + 8, def.constData() + at, size_t(length));
        }
        at += length;
        const int used = int(i == 0 ? length : length + 8);
        // Both header fields are set after the copy, which on the first page would overwrite them
        // with the zeros of the run.
        Put16(page.data() + 2, quint32(PageSize - used));
        // Zero ends the chain that ReadDefinition follows.
        Put32(page.data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        file.WritePage(pages[i], page.data());
    }

    TCatalogEntry entry;
    // The number of the definition page serves as the table's id, which leads from the catalog to
    // the definition.
    entry.Id = qint32(m_definitionPage);
    entry.ParentId = kTablesId;
    entry.Name = m_name;
    entry.Type = otTable;
    entry.Flags = m_layout->System ? ofSystemTable : 0;
    // Added last, so the catalog names the table only after its pages are written.
    m_catalog.AddRow(entry);
}

} // namespace Jet
