/*
 * Turns the bytes of a table's current record into dates, logicals, numbers, texts and memo
 * contents, and back. A call by name finds the field's number first and ends in the call by
 * number, which works on the record buffer in place. Setting a field changes only the buffer and
 * flags; deleting and recalling also write the record. Visual FoxPro tables hold some types in
 * binary where the others hold text, so the numeric calls branch on that. The constructor
 * registers functions and field variables for expressions, which read the same buffer and so
 * follow the current record.
 */
#include "writers/dbf/FieldAccess.h"

#include "writers/dbf/ExpUserLink.h"
#include "writers/dbf/MemoFile.h"
#include "writers/dbf/expr/ExpHandler.h"

#include <QLocale>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Dbf {

namespace {

constexpr int FoxTimeBase = 1721425;   ///< Julian day the milliseconds of a T value count from

// Copies instead of casting the pointer, because a field may start at an odd address. The bytes
// are taken in the order of the host, which must be little-endian.
template <class T> T ReadLe(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The counterpart of ReadLe. QByteArray copies the bytes, so the result does not depend on the
// parameter after the return.
template <class T> QByteArray LeBytes(T v) { return QByteArray(reinterpret_cast<const char *>(&v), sizeof v); }

} // namespace

// Writes no closing NUL and answers the length; out needs room for FixedNumberRoom characters.
// Halves round away from zero: 0.125 with two places gives 0.13 and -0.125 gives -0.13. What
// counts is the exact value of the double, so 2.675, stored slightly below that, gives 2.67.
// Integer arithmetic serves results below about 1e18, and to_chars the rest.
int FixedNumberText(double value, int places, char *out)
{
    if (value == 0)
        value = 0;   // no "-0"
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // The value is split into an integer mantissa times 2^exponent. Normal numbers have an implied
    // bit 52, added below, and the exponent biased - 1075: 1.0 has biased 1023 and becomes 2^52 *
    // 2^-52. Subnormal numbers (biased 0) have no such bit and keep -1074.
    const int biased = int((bits >> 52) & 0x7FF);
    quint64 mantissa = bits & ((quint64(1) << 52) - 1);
    int exponent = -1074;
    if (biased != 0) {
        mantissa |= quint64(1) << 52;
        exponent = biased - 1075;
    }
    // A value whose rounded digits fit 64 bits is rounded exactly in integers: the mantissa
    // times 10^places, shifted by the exponent, a remainder of half or more rounding up.
    static constexpr quint64 Pow10[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
                                        1000000ull, 10000000ull, 100000000ull, 1000000000ull,
                                        10000000000ull, 100000000000ull, 1000000000000ull,
                                        10000000000000ull, 100000000000000ull,
                                        1000000000000000ull, 10000000000000000ull,
                                        100000000000000000ull, 1000000000000000000ull};
    // The bound keeps the rounded result within 64 bits. The product stays below 2^113, as the
    // mantissa is under 2^53 and the power under 2^60. Infinities and NaN fail the comparison and
    // go to to_chars.
    if (places >= 0 && places <= 18 && std::fabs(value) < 1e18 / double(Pow10[places])) {
        const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * Pow10[places];
        quint64 rounded = 0;
        if (exponent >= 0) {
            rounded = quint64(scaled << exponent);
        } else if (exponent > -128) {
            // 0.125 with two places has mantissa 2^52 and exponent -55: 100 * 2^52 shifted right
            // by 55 gives 12, and the remainder is exactly half, so the result is 13. The shift is
            // at most 127 here, since shifting a 128-bit number by 128 or more is undefined.
            const int shift = -exponent;
            rounded = quint64(scaled >> shift);
            const unsigned __int128 one = 1;
            if ((scaled & ((one << shift) - 1)) >= one << (shift - 1))
                ++rounded;
        }   // else far below half a unit of the last place: 0
        // The digits with zeros in front up to one before the point, then the point.
        char digits[48];
        // The number starts in the middle of the buffer, so that leading zeros can be put in front
        // without moving it.
        char *const at = digits + 24;
        const int count = int(std::to_chars(at, digits + sizeof digits, rounded).ptr - at);
        // At least one digit must stand before the point: 13 with two places needs three digits,
        // becomes "013" and is written as "0.13".
        const int length = std::max(count, places + 1);
        char *const first = at + count - length;
        std::fill(first, at, '0');
        char *q = out;
        // The sign comes from the original bits, so -0.001 with two places gives "-0.00";
        // PutFieldNumberNo removes that minus.
        if (bits >> 63)
            *q++ = '-';
        q = std::copy(first, first + length - places, q);
        if (places > 0) {
            *q++ = '.';
            q = std::copy(first + length - places, first + length, q);
        }
        return int(q - out);
    }
    // An exact tie is an odd multiple of 2^-(places + 1): found from the bits, no arithmetic.
    const bool tie = biased != 0x7FF && mantissa != 0
                     && exponent + std::countr_zero(mantissa) == -(places + 1);
    // Away from a tie, the nearest value that to_chars picks is also the one that rounding halves
    // up would give. Infinities and NaN take this way too.
    if (!tie)
        return int(std::to_chars(out, out + FixedNumberRoom, value, std::chars_format::fixed, places).ptr
                   - out);
    // One more place holds the exact value, ending in 5: cut it and round the magnitude up.
    char *end = std::to_chars(out, out + FixedNumberRoom, value, std::chars_format::fixed,
                              places + 1).ptr;
    end -= places == 0 ? 2 : 1;   // the 5, and the point before it
    // Adds one to the last digit kept and carries leftwards through nines, stepping over the
    // point.
    for (char *q = end - 1;; --q) {
        if (q >= out && *q == '.')
            continue;
        // Every digit was a nine and is now a zero, so a 1 goes in front, after the minus if there
        // is one: "9.9" has become "0.0" and ends as "10.0". The text grows by one character.
        if (q < out || *q == '-') {   // carried past the first digit
            std::memmove(q + 2, q + 1, size_t(end - (q + 1)));
            q[1] = '1';
            ++end;
            break;
        }
        if (*q != '9') {
            ++*q;
            break;
        }
        *q = '0';
    }
    return int(end - out);
}

namespace {

// Drops NUL bytes as well as blanks, as fields and names may be padded with either.
QByteArray TrimRight(QByteArray text)
{
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\0'))
        text.chop(1);
    return text;
}

// Drops blanks only; a leading NUL stays and makes ParseDecimal refuse the text.
QByteArray TrimLeft(const QByteArray &text)
{
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return text.mid(i);
}

/// A plain decimal number ("-12.50", "3", ".5"); false for anything else.
bool ParseDecimal(const QByteArray &text, double &value)
{
    // The text is checked character by character before strtod sees it, because strtod would also
    // accept exponents, hexadecimal, "inf" and "nan", and would ignore trailing rubbish.
    if (text.isEmpty())
        return false;
    int i = 0, digits = 0;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // A lone sign or point has no digit and is refused, while "5." and ".5" pass.
    if (digits == 0)
        return false;
    value = std::strtod(text.constData(), nullptr);
    return true;
}

// ---- The table's expression names ----

class TgslDBFTableFunction : public TgsUserDefFunction
{
public:
    // Neither pointer is owned: the table must outlive the function object, and the name must stay
    // valid, as the string literals passed here do.
    TgslDBFTableFunction(GSO_dBaseFld *table, const char *name) : m_table(table), m_name(name) {}
    QString FunctionName() const override { return QString::fromLatin1(m_name); }

protected:
    GSO_dBaseFld *m_table;
    const char *m_name;
};

class TgslDBFRecNo : public TgslDBFTableFunction
{
public:
    explicit TgslDBFRecNo(GSO_dBaseFld *t) : TgslDBFTableFunction(t, "RECNO") {}
    void Execute(TgsExpFunction *, QVariant &v, TgsExpResultType &type) override
    {
        // Record numbers are handed over as double, the form in which this class's numeric results
        // reach the expression.
        v = double(m_table->RecNumber());
        type = etNumber;
    }
};

class TgslDBFDeleted : public TgslDBFTableFunction
{
public:
    explicit TgslDBFDeleted(GSO_dBaseFld *t) : TgslDBFTableFunction(t, "DELETED") {}
    void Execute(TgsExpFunction *, QVariant &v, TgsExpResultType &type) override
    {
        v = m_table->IsDeleted();
        type = etBoolean;
    }
};

class TgslDBFBOF : public TgslDBFTableFunction
{
public:
    explicit TgslDBFBOF(GSO_dBaseFld *t) : TgslDBFTableFunction(t, "BOF") {}
    void Execute(TgsExpFunction *, QVariant &v, TgsExpResultType &type) override
    {
        v = m_table->Bof();
        type = etBoolean;
    }
};

class TgslDBFEOF : public TgslDBFTableFunction
{
public:
    explicit TgslDBFEOF(GSO_dBaseFld *t) : TgslDBFTableFunction(t, "EOF") {}
    void Execute(TgsExpFunction *, QVariant &v, TgsExpResultType &type) override
    {
        v = m_table->Eof();
        type = etBoolean;
    }
};

/// TYPE, LEN and FIELDNO: a fact about the field named by the first argument.
class TgslDBFFieldFact : public TgslDBFTableFunction
{
public:
    enum Fact { TypeFact, LenFact, NumberFact };
    TgslDBFFieldFact(GSO_dBaseFld *t, const char *name, Fact fact)
        : TgslDBFTableFunction(t, name), m_fact(fact)
    {
    }
    // Evaluates the first argument as text and looks the field up on every call. An unknown name
    // raises nothing: TYPE gives an empty text, LEN and FIELDNO give 0.
    void Execute(TgsExpFunction *node, QVariant &v, TgsExpResultType &type) override
    {
        QVariant arg;
        node->Handler()->Argument(node, 0, arg, etText);
        const QByteArray name = arg.toByteArray().trimmed().toUpper();
        const int n = m_table->FindField(name);
        switch (m_fact) {
        case TypeFact:
            v = n ? QByteArray(1, m_table->FieldType(n)) : QByteArray();
            type = etText;
            break;
        case LenFact:
            // This is the length byte of the field descriptor, not the Length that the reading and
            // writing methods use.
            v = double(n ? m_table->Descriptor(n).LengthByte : 0);
            type = etNumber;
            break;
        case NumberFact:
            v = double(n);
            type = etNumber;
            break;
        }
    }

private:
    Fact m_fact;
};

/// The value of one field of the current record.
class TgslDBFFieldVars : public TgsUserDefFieldVar
{
public:
    // The table must already know its fields, because the width is asked from it here. The pointer
    // is not owned.
    TgslDBFFieldVars(GSO_dBaseFld *table, int number, const QString &names)
        : TgsUserDefFieldVar(names, table->FieldLength(number)), m_table(table), m_number(number)
    {
    }
    int VarKind() const override { return 17; }
    // Reads the field anew from the record buffer on each call and keeps nothing, so the same
    // object serves every record. The result type depends on the field type alone.
    void GetValue(QVariant &v, TgsExpResultType &type) override
    {
        switch (m_table->FieldType(m_number)) {
        case 'C':
            v = m_table->GetFieldRawNo(m_number);
            type = etText;
            break;
        case 'D': {
            const int julian = m_table->GetFieldDateNo(m_number);
            // A day number of 0 or less stands for no date and is replaced by the one value that
            // expressions use for an empty date.
            v = julian > 0 ? double(julian) : EmptyExpDate;
            type = etDate;
            break;
        }
        case 'F': case 'I': case 'N': case 'Y':
            v = m_table->GetFieldNumberNo(m_number);
            type = etNumber;
            break;
        case 'L':
            v = m_table->GetFieldLogicNo(m_number);
            type = etBoolean;
            break;
        case 'M':
            // Reads the whole memo text from the memo file, so this costs far more than the other
            // types.
            v = m_table->GetFieldStringNo(m_number);
            type = etText;
            break;
        default:
            v = m_table->GetFieldRawNo(m_number);
            type = etMemo;
            break;
        }
    }

private:
    GSO_dBaseFld *m_table;
    int m_number;
};

} // namespace

// ---- Opening ----

GSO_dBaseFld::GSO_dBaseFld(const QString &fileName, const QByteArray &key, bool readWrite,
                           bool shared)
    : GSO_dBaseDBF(fileName, key, readWrite, shared), m_link(std::make_unique<TgsExpUserLink>())
{
    // The link takes ownership of these objects. They hold a plain pointer to this table, which is
    // valid since the link is itself a member of the table.
    m_link->RegisterFunction(new TgslDBFRecNo(this));
    m_link->RegisterFunction(new TgslDBFDeleted(this));
    m_link->RegisterFunction(new TgslDBFBOF(this));
    m_link->RegisterFunction(new TgslDBFEOF(this));
    m_link->RegisterFunction(new TgslDBFFieldFact(this, "TYPE", TgslDBFFieldFact::TypeFact));
    m_link->RegisterFunction(new TgslDBFFieldFact(this, "LEN", TgslDBFFieldFact::LenFact));
    m_link->RegisterFunction(new TgslDBFFieldFact(this, "FIELDNO", TgslDBFFieldFact::NumberFact));
    for (int n = 1; n <= FieldCount(); ++n) {
        const TDBFFieldDesc &d = Descriptor(n);
        auto field = std::make_unique<TgsDBFFields>();
        field->Table = this;
        field->Name = d.Name;
        field->Type = d.Type;
        field->LengthByte = d.LengthByte;
        field->DecimalsByte = d.DecimalsByte;
        field->Number = n;
        field->Offset = d.Offset;
        const QString name = QString::fromUtf8(d.Name);
        // Each field gets two variables: this one belongs to the field object, and the one
        // registered below belongs to the link. Sharing a single object would free it twice.
        field->FieldVar = std::make_unique<TgslDBFFieldVars>(this, n, name);
        m_fieldObjects.push_back(std::move(field));
        // Field CITY of a table with alias CUST is registered as CITY and as CUST.CITY. If two
        // fields share a name, the first keeps it.
        m_link->RegisterFieldVar(
            new TgslDBFFieldVars(this, n, name + QLatin1Char(';') + Alias() + QLatin1Char('.') + name));
    }
    m_productionIndex = (TableFlags() & 0x01) != 0;
    ClearFieldChanges();
}

GSO_dBaseFld::~GSO_dBaseFld() = default;

// ---- Lookup ----

const TDBFFieldDesc *GSO_dBaseFld::Field(int n) const
{
    // The range check behind the calls by number: fields count from 1, and a number outside the
    // table gives null, which those calls turn into 0, false or an empty result.
    return n >= 1 && n <= FieldCount() ? &Descriptor(n) : nullptr;
}

// Names the place for error messages, as in "table->FIELD".
QString GSO_dBaseFld::Where(const TDBFFieldDesc &field) const
{
    return BaseFileName(FileName()) + QStringLiteral("->") + QString::fromUtf8(field.Name);
}

// Answers the field's number from 1, or 0 when there is none. Letter case and trailing blanks or
// NULs do not matter, and the first match wins. The search is linear, so loops over many records
// do better with the calls by number.
int GSO_dBaseFld::FindField(const QByteArray &name) const
{
    const QByteArray wanted = TrimRight(name);
    // A longer name is refused, not cut, unlike in TgsExpUserLink::FindFieldVar.
    if (wanted.size() > 10)
        return 0;
    for (int n = 1; n <= FieldCount(); ++n)
        if (CompareTextNoCase(Descriptor(n).Name, wanted) == 0)
            return n;
    return 0;
}

// Raises for an unknown name, whereas GetFieldRaw and PutFieldRaw answer empty or false.
const TDBFFieldDesc &GSO_dBaseFld::FieldByName(const QByteArray &name)
{
    const int n = FindField(name);
    if (n == 0)
        throw EHalcyonError(QStringLiteral("There is no field name %1")
                                .arg(FileName() + QStringLiteral("->") + QString::fromUtf8(name)));
    return Descriptor(n);
}

// Guards the typed calls by name. Besides the exact type, 'G' admits the other memo types, and 'N'
// admits types whose field holds a number of some kind, such as the block number of a memo. Y and
// T are not among them, so their numbers are reached through the calls by number.
const TDBFFieldDesc &GSO_dBaseFld::CheckFieldType(const QByteArray &name, char type)
{
    const TDBFFieldDesc &f = FieldByName(name);
    bool ok = f.Type == type;
    if (type == 'G')
        ok = ok || f.Type == 'B' || f.Type == 'M';
    if (type == 'N')
        ok = ok || f.Type == 'B' || f.Type == 'F' || f.Type == 'G' || f.Type == 'I'
             || f.Type == 'M';
    if (!ok)
        throw EHalcyonError(QStringLiteral("Field %1 is the incorrect type")
                                .arg(QString::fromUtf8(name)));
    return f;
}

int GSO_dBaseFld::FieldDecimals(int n) { return Field(n) ? Field(n)->Decimals : 0; }
int GSO_dBaseFld::FieldLength(int n) { return Field(n) ? Field(n)->Length : 0; }
int GSO_dBaseFld::FieldOffset(int n) { return Field(n) ? Field(n)->Offset : 0; }
QByteArray GSO_dBaseFld::FieldName(int n) { return Field(n) ? Field(n)->Name : QByteArray(); }
char GSO_dBaseFld::FieldType(int n) { return Field(n) ? Field(n)->Type : '\0'; }

// ---- Raw bytes ----

QByteArray GSO_dBaseFld::ReadFieldRaw(const TDBFFieldDesc &field) const
{
    // A copy of the full field width with its padding; it stays valid when the buffer moves on to
    // another record.
    return QByteArray(RecordBuffer() + field.Offset, field.Length);
}

// Slot n of the flags belongs to field n, and slot 0 to the delete mark. Nothing is written to the
// file here.
void GSO_dBaseFld::MarkChanged(const TDBFFieldDesc &field)
{
    m_fieldChanged[size_t(field.Number)] = 1;
    m_recordModified = true;
}

// Text for C, D and L starts at the left and all other types are set to the right, so "12.5" in a
// numeric field of 6 becomes two blanks and "12.5". Longer text loses its end without an error,
// which is why the numeric callers check the length first.
void GSO_dBaseFld::WriteFieldRaw(const TDBFFieldDesc &field, const QByteArray &text)
{
    char *at = RecordBuffer() + field.Offset;
    // Blanking comes first so that nothing of an older, longer value remains. The text must
    // therefore not point into the record buffer itself.
    std::memset(at, ' ', size_t(field.Length));
    const int n = int(std::min<qsizetype>(text.size(), field.Length));
    if (field.Type == 'C' || field.Type == 'D' || field.Type == 'L')
        std::memcpy(at, text.constData(), size_t(n));
    else
        std::memcpy(at + field.Length - n, text.constData(), size_t(n));
    MarkChanged(field);
}

QByteArray GSO_dBaseFld::GetFieldRaw(const QByteArray &name)
{
    const int n = FindField(name);
    return n ? ReadFieldRaw(Descriptor(n)) : QByteArray();
}

QByteArray GSO_dBaseFld::GetFieldRawNo(int n)
{
    return Field(n) ? ReadFieldRaw(*Field(n)) : QByteArray();
}

bool GSO_dBaseFld::PutFieldRaw(const QByteArray &name, const QByteArray &text)
{
    const int n = FindField(name);
    return n ? PutFieldRawNo(n, text) : false;
}

// No type check and no conversion: the bytes go in as given, apart from padding and cutting.
bool GSO_dBaseFld::PutFieldRawNo(int n, const QByteArray &text)
{
    if (!Field(n))
        return false;
    WriteFieldRaw(*Field(n), text);
    return true;
}

void GSO_dBaseFld::ClearFieldChanges()
{
    // Only resets the values; the vector must already have a slot for the delete mark and one for
    // each field.
    std::fill(m_fieldChanged.begin(), m_fieldChanged.end(), 0);
}

void GSO_dBaseFld::GotoRecord(int n)
{
    // The flags are cleared after the move, so they survive when the base class raises.
    GSO_dBaseDBF::GotoRecord(n);
    ClearFieldChanges();
}

void GSO_dBaseFld::BlankRecord()
{
    // Every blank record is the same: made once, then copied.
    const size_t length = size_t(RecordLength());
    // The first call, or a changed record length, builds the image. Blanking the whole length also
    // clears the delete mark in byte 0.
    if (m_blank.size() != length) {
        std::memset(RecordBuffer(), ' ', length);
        for (int n = 1; n <= FieldCount(); ++n) {
            const char t = Descriptor(n).Type;
            // Binary fields of Visual FoxPro need a real zero, because four blanks read as an
            // integer would be 538976288. Numeric text fields get their zero with decimals, such
            // as "0.00".
            if (t == 'F' || t == 'N'
                || (IsVisualFoxPro() && (t == 'B' || t == 'G' || t == 'I' || t == 'M'
                                         || t == 'T' || t == 'Y')))
                PutFieldNumberNo(n, 0);
        }
        m_blank.assign(RecordBuffer(), RecordBuffer() + length);
    } else {
        std::memcpy(RecordBuffer(), m_blank.data(), length);
    }
    // All fields count as changed, the delete mark included, since the whole buffer was replaced.
    // The notification comes last, when buffer and flags are complete.
    std::fill(m_fieldChanged.begin(), m_fieldChanged.end(), 1);
    m_recordModified = true;
    Notify(gsnBlanked, 0);
}

// ---- Dates ----

int GSO_dBaseFld::GetFieldDate(const QByteArray &name)
{
    return GetFieldDateNo(CheckFieldType(name, 'D').Number);
}

int GSO_dBaseFld::GetFieldDateNo(int n)
{
    if (!Field(n))
        return 0;
    const QByteArray raw = ReadFieldRaw(*Field(n));
    try {
        // The conversion knows only the text, so its error is replaced by one that names the
        // table, the field and the bytes found.
        return TgsDBFDate::Instance().TextToJulian(raw);
    } catch (const EHalcyonError &) {
        throw EHalcyonError(QStringLiteral("Invalid date in field %1")
                                .arg(Where(*Field(n)) + QStringLiteral(" (")
                                     + QString::fromUtf8(raw) + QLatin1Char(')')));
    }
}

bool GSO_dBaseFld::PutFieldDate(const QByteArray &name, int julian)
{
    return PutFieldDateNo(CheckFieldType(name, 'D').Number, julian);
}

bool GSO_dBaseFld::PutFieldDateNo(int n, int julian)
{
    const TDBFFieldDesc *f = Field(n);
    // A field of another type answers false here, while PutFieldDate raises for it.
    if (!f || f->Type != 'D')
        return false;
    // Refused before the buffer is touched, so the old date stays.
    if (julian == -1)
        throw EHalcyonError(QStringLiteral("Invalid %1 value for field %2")
                                .arg(QStringLiteral("Date"), QString::fromUtf8(f->Name)));
    WriteFieldRaw(*f, TgsDBFDate::Instance().JulianToDTOS(julian));
    return true;
}

// ---- Logicals ----

bool GSO_dBaseFld::GetFieldLogic(const QByteArray &name)
{
    return GetFieldLogicNo(CheckFieldType(name, 'L').Number);
}

bool GSO_dBaseFld::GetFieldLogicNo(int n)
{
    const QByteArray raw = GetFieldRawNo(n);
    // The field type is not checked; the first byte alone decides, and whatever is not a true
    // letter reads as false.
    return !raw.isEmpty() && IsLogicTrueLetter(raw[0]);
}

bool GSO_dBaseFld::PutFieldLogic(const QByteArray &name, bool value)
{
    return PutFieldLogicNo(CheckFieldType(name, 'L').Number, value);
}

bool GSO_dBaseFld::PutFieldLogicNo(int n, bool value)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return false;
    if (f->Type != 'L')
        throw EHalcyonError(QStringLiteral("Invalid %1 value for field %2")
                                .arg(QStringLiteral("Logical"), QString::fromUtf8(f->Name)));
    WriteFieldRaw(*f, value ? "T" : "F");
    return true;
}

// ---- Numbers ----

double GSO_dBaseFld::GetFieldNumber(const QByteArray &name)
{
    return GetFieldNumberNo(CheckFieldType(name, 'N').Number);
}

// Binary types of Visual FoxPro are decoded from the buffer directly; everything else is parsed as
// decimal text. The length checks keep a read from running into the next field.
double GSO_dBaseFld::GetFieldNumberNo(int n)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return 0;
    const char *at = RecordBuffer() + f->Offset;
    if (IsVisualFoxPro()) {
        switch (f->Type) {
        case 'I':
            return f->Length >= 4 ? ReadLe<qint32>(at) : 0;
        case 'G': case 'M':
            // A memo reference left blank means no memo, and must not be taken for a block number.
            if (f->Length < 4 || std::memcmp(at, "    ", 4) == 0)
                return 0;
            return ReadLe<qint32>(at);
        case 'B':
            return f->Length >= 8 ? ReadLe<double>(at) : 0;
        case 'Y':
            // Stored as an integer count of ten-thousandths: 125000 reads as 12.5.
            return f->Length >= 8 ? double(ReadLe<qint64>(at)) / 10000.0 : 0;
        case 'T': {
            if (f->Length < 8)
                return 0;
            const qint32 day = ReadLe<qint32>(at), ms = ReadLe<qint32>(at + 4);
            if (day == 0 && ms == 0)
                return 0;
            // The result is milliseconds counted from day FoxTimeBase: day 1721426 with 1000 ms
            // gives 86401000. Both halves zero means an empty value and was answered as 0 above.
            return (double(day) - FoxTimeBase) * 86400000.0 + ms;
        }
        default:
            break;
        }
    }
    // A blank field (a new record's) reads as 0 without a copy.
    bool blank = true;
    for (int i = 0; i < f->Length && blank; ++i)
        blank = at[i] == ' ' || at[i] == '\0';
    if (blank)
        return 0;
    const QByteArray text = TrimLeft(TrimRight(ReadFieldRaw(*f)));
    if (text.isEmpty())
        return 0;
    double value = 0;
    // Text that is no plain decimal number, such as a field filled with asterisks, raises instead
    // of reading as 0.
    if (!ParseDecimal(text, value))
        throw EHalcyonError(QStringLiteral("Invalid numeric value in field %1")
                                .arg(Where(*f) + QStringLiteral(" (") + QString::fromUtf8(text)
                                     + QLatin1Char(')')));
    return value;
}

bool GSO_dBaseFld::PutFieldNumber(const QByteArray &name, double value)
{
    return PutFieldNumberNo(CheckFieldType(name, 'N').Number, value);
}

// Stores binary bytes or right-aligned text, depending on table and field type. For text, both the
// type and the length are checked before the buffer changes, so a refused value leaves the field
// as it was.
bool GSO_dBaseFld::PutFieldNumberNo(int n, double value)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return false;
    const char t = f->Type;
    const bool fox = IsVisualFoxPro();
    if (!(t == 'B' || t == 'F' || t == 'G' || t == 'M' || t == 'N'
          || (fox && (t == 'I' || t == 'T' || t == 'Y'))))
        throw EHalcyonError(QStringLiteral("Field %1 is the incorrect type")
                                .arg(QString::fromUtf8(f->Name)));
    if (fox && (t == 'I' || t == 'B' || t == 'G' || t == 'M' || t == 'T' || t == 'Y')) {
        QByteArray bytes;
        // The conversion to an integer drops any fraction, while Y below rounds to the nearest
        // ten-thousandth: 12.5 becomes 125000.
        if (t == 'I' || t == 'G' || t == 'M')
            bytes = LeBytes<qint32>(qint32(value));
        else if (t == 'B')
            bytes = LeBytes<double>(value);
        else if (t == 'Y')
            bytes = LeBytes<qint64>(qint64(std::llround(value * 10000.0)));
        else if (value == 0)
            bytes = QByteArray(8, '\0');
        else {
            // Rounding down keeps the milliseconds of the day from going negative: -1 gives day -1
            // and 86399999 ms, where cutting towards zero would give day 0 and -1 ms.
            const qint64 days = qint64(std::floor(value / 86400000.0));
            bytes = LeBytes<qint32>(qint32(days + FoxTimeBase))
                    + LeBytes<qint32>(qint32(value - double(days) * 86400000.0));
        }
        // A field shorter than the value takes only the first bytes, so that the copy cannot
        // overwrite its neighbour.
        if (bytes.size() > f->Length)
            bytes.truncate(f->Length);
        std::memcpy(RecordBuffer() + f->Offset, bytes.constData(), size_t(bytes.size()));
        MarkChanged(*f);
        return true;
    }
    char digits[FixedNumberRoom];
    // The array refers to the digits without copying them, so the buffer must live as long as the
    // text is used.
    QByteArray text = QByteArray::fromRawData(digits, FixedNumberText(value, f->Decimals, digits));
    // True when a minus is followed by nothing but zeros and a point. It must precede the length
    // check: -0.001 in a field of 4 with two decimals gives "-0.00", which fits only without its
    // sign.
    if (text.startsWith('-') && text.count('0') + text.count('.') + 1 == text.size())
        text = text.mid(1);   // no "-0.00"
    // 1234.5 in a field of 6 with two decimals needs the seven characters of "1234.50" and is
    // refused, because cutting it would change the number.
    if (text.size() > f->Length)
        throw EHalcyonError(QStringLiteral("numeric value too big in field %1")
                                .arg(QString::fromUtf8(f->Name) + QStringLiteral(" - ")
                                     + QString::fromUtf8(text)));
    WriteFieldRaw(*f, text);
    return true;
}

// Writes the digits straight from the integer, as a double holds whole numbers exactly only up to
// 2^53. The binary types of Visual FoxPro still go through double.
bool GSO_dBaseFld::PutFieldInt64No(int n, qint64 value)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return false;
    if (IsVisualFoxPro() && f->Type != 'N' && f->Type != 'F')
        return PutFieldNumberNo(n, double(value));
    char digits[FixedNumberRoom];
    char *end = std::to_chars(digits, digits + 24, value).ptr;
    // Adds the decimals of the field as zeros, so 5 with two decimals becomes "5.00". The last
    // condition keeps point and zeros within the buffer.
    if (f->Decimals > 0 && f->Type != 'C' && f->Decimals < FixedNumberRoom - 26) {
        *end++ = '.';
        end = std::fill_n(end, f->Decimals, '0');
    }
    return PutFieldDecimalTextNo(n, QByteArray::fromRawData(digits, end - digits));
}

// Takes number text as it stands, without parsing or rounding, so the caller must supply valid
// digits; GetFieldNumberNo raises later on anything else. Empty text leaves the field blank, which
// reads as 0.
bool GSO_dBaseFld::PutFieldDecimalTextNo(int n, const QByteArray &text)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return false;
    if (!(f->Type == 'N' || f->Type == 'F'))
        throw EHalcyonError(QStringLiteral("Field %1 is the incorrect type")
                                .arg(QString::fromUtf8(f->Name)));
    if (text.size() > f->Length)
        throw EHalcyonError(QStringLiteral("numeric value too big in field %1")
                                .arg(QString::fromUtf8(f->Name) + QStringLiteral(" - ")
                                     + QString::fromUtf8(text)));
    WriteFieldRaw(*f, text);
    return true;
}

// ---- Display and converted text ----

QByteArray GSO_dBaseFld::GetFieldString(const QByteArray &name)
{
    return GetFieldStringNo(FieldByName(name).Number);
}

QByteArray GSO_dBaseFld::GetFieldStringNo(int n)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return QByteArray();
    const QByteArray raw = TrimRight(ReadFieldRaw(*f));
    const bool fox = IsVisualFoxPro();
    switch (f->Type) {
    case 'B':
        if (fox)
            return raw;
        // Binary contents are not shown; the letter case tells whether the field refers to a
        // block. An empty field or "0" gives the lower-case form.
        return TrimLeft(raw) > "0" ? "--BINARY--" : "--binary--";
    case 'G':
        return TrimLeft(raw) > "0" ? "-GENERAL--" : "-general--";
    case 'D':
        return TrimRight(TgsDBFDate::Instance().JulianToText(GetFieldDateNo(n)).toUtf8());
    case 'F': case 'N': {
        // The stored digits are returned unchanged, without a detour through double. A blank field
        // shows as zero with the field's decimals, such as "0.00".
        const QByteArray text = TrimLeft(raw);
        if (!text.isEmpty())
            return text;
        return QByteArray::number(0.0, 'f', f->Decimals);
    }
    case 'L':
        return !raw.isEmpty() && IsLogicTrueLetter(raw[0]) ? "T" : "F";
    case 'M': {
        QByteArray text;
        // The memo's length must be asked first, since ReadMemo takes the number of bytes to read.
        ReadMemo(n, text, MemoSize(n));
        return text;
    }
    default:
        return raw;
    }
}

bool GSO_dBaseFld::PutFieldString(const QByteArray &name, const QByteArray &text)
{
    return PutFieldStringNo(FieldByName(name).Number, text);
}

bool GSO_dBaseFld::PutFieldStringNo(int n, const QByteArray &text)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f)
        return false;
    switch (f->Type) {
    case 'D':
        return PutFieldDateNo(n, TgsDBFDate::Instance().TextToJulian(text));
    case 'F': case 'N': {
        // Empty text stores zero. Other text passes through double and is rounded to the field's
        // decimals; PutFieldDecimalTextNo is the way to keep every digit.
        const QByteArray t = TrimRight(text).trimmed();
        if (t.isEmpty())
            return PutFieldNumberNo(n, 0);
        double value = 0;
        if (!ParseDecimal(t, value))
            throw EHalcyonError(QStringLiteral("Invalid %1 value for field %2")
                                    .arg(QStringLiteral("Number"), QString::fromUtf8(f->Name)));
        return PutFieldNumberNo(n, value);
    }
    case 'L': {
        // Empty text counts as false. Text starting with neither a true nor a false letter must be
        // a number, and any number but zero is true.
        const char first = text.isEmpty() ? 'F' : text[0];
        if (IsLogicTrueLetter(first))
            return PutFieldLogicNo(n, true);
        if (IsLogicFalseLetter(first))
            return PutFieldLogicNo(n, false);
        double value = 0;
        if (!ParseDecimal(text.trimmed(), value))
            throw EHalcyonError(QStringLiteral("Invalid %1 value for field %2")
                                    .arg(QStringLiteral("Logical"), QString::fromUtf8(f->Name)));
        return PutFieldLogicNo(n, value != 0);
    }
    case 'M':
        WriteMemo(n, text.constData(), text.size());
        return true;
    default:
        // The remaining types take the bytes directly, so text too long for the field is cut
        // without an error.
        WriteFieldRaw(*f, text);
        return true;
    }
}

// ---- Delete and recall ----

void GSO_dBaseFld::DeleteRecord()
{
    // Byte 0 of the record is the delete mark, '*' or a blank. A record already marked is not
    // written again.
    if (RecordBuffer()[0] == '*')
        return;
    RecordBuffer()[0] = '*';
    m_fieldChanged[0] = 1;
    m_recordModified = true;
    WriteRecord(RecNumber());
}

void GSO_dBaseFld::UndeleteRecord()
{
    if (RecordBuffer()[0] == ' ')
        return;
    RecordBuffer()[0] = ' ';
    m_fieldChanged[0] = 1;
    m_recordModified = true;
    // As in DeleteRecord, the changed mark goes to the file at once, not with a later write of the
    // record.
    WriteRecord(RecNumber());
}

// ---- Memos ----

GSobjMemo *GSO_dBaseFld::MemoFor(int n)
{
    const TDBFFieldDesc *f = Field(n);
    if (!f || !(f->Type == 'B' || f->Type == 'G' || f->Type == 'M'))
        return nullptr;
    if (IsVisualFoxPro() && f->Type == 'B')
        return nullptr;   // a double there
    return HasMemo() ? MemoObject() : nullptr;
}

qint64 GSO_dBaseFld::MemoSize(int n)
{
    GSobjMemo *memo = MemoFor(n);
    if (!memo)
        return 0;
    const double block = GetFieldNumberNo(n);
    // The field holds the number of the memo's first block; below 1 there is no memo, and the size
    // is 0.
    return block >= 1 ? memo->MemoTextLength(qint64(block)) : 0;
}

qint64 GSO_dBaseFld::ReadMemo(int n, QByteArray &buffer, qint64 size)
{
    GSobjMemo *memo = MemoFor(n);
    // Emptied before any check, so the caller never keeps the text of an earlier field when there
    // is nothing to read.
    buffer.clear();
    if (!memo)
        return 0;
    const double block = GetFieldNumberNo(n);
    if (block < 1)
        return 0;
    memo->ReadMemoText(buffer, qint64(block), size);
    // Repeats the size asked for, so callers take it from MemoSize first.
    return size;
}

qint64 GSO_dBaseFld::WriteMemo(int n, const char *buffer, qint64 size)
{
    const TDBFFieldDesc *f = Field(n);
    GSobjMemo *memo = MemoFor(n);
    if (!f || !memo)
        return 0;
    // A dBase III memo ends at the first 0x1A: such a value would come back cut.
    if (Version() == 0x83 && !Encrypted() && size > 0
        && std::memchr(buffer, 0x1A, size_t(size)) != nullptr)
        throw EHalcyonError(
            QStringLiteral("The value of field %1 holds the byte 0x1A, which a dBase III or "
                           "Clipper memo cannot keep; choose the table version dBase IV "
                           "(fvxBase4) or FoxPro (fvxFoxPro)")
                .arg(QString::fromUtf8(f->Name)));
    const double old = GetFieldNumberNo(n);
    qint64 block = old >= 1 ? qint64(old) : 0;
    // An empty value only sets the field's block number to 0; the memo file is not touched here.
    if (size <= 0) {
        PutFieldNumberNo(n, 0);
        return 0;
    }
    // Goes in with the old block number, or 0 for a new memo; the number that block holds
    // afterwards is stored in the field. The memo is written first, so if that raises, the field
    // keeps its old reference.
    memo->WriteMemoText(buffer, block, size);
    if (IsVisualFoxPro()) {
        PutFieldNumberNo(n, double(block));
    } else {
        char digits[24];   // the block number, right-aligned
        const char *end = std::to_chars(digits, digits + sizeof digits, block).ptr;
        // WriteFieldRaw sets memo types to the right, so block 12 in a field of 10 follows eight
        // blanks.
        WriteFieldRaw(*f, QByteArray::fromRawData(digits, end - digits));
    }
    return block;
}

// Builds a record image for a search by borrowing the record buffer, so that the values take
// exactly the form that stored fields have. Names and values pair up by position; the longer
// list's surplus is ignored, and fields not named stay blank.
void GSO_dBaseFld::FillSearchRecord(QByteArray &buffer, const QString &fieldNames,
                                    const QVariantList &values)
{
    // A deep copy, needed because BlankRecord overwrites the buffer on the next line.
    QByteArray saved(RecordBuffer(), RecordLength());
    BlankRecord();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < names.size() && i < values.size(); ++i) {
        const QVariant &v = values[i];
        // Bytes are taken as they are: the caller has them in the table's code page.
        PutFieldString(names[i].trimmed().toUtf8(),
                       v.isNull()                               ? QByteArray()
                       : v.typeId() == QMetaType::QByteArray ? v.toByteArray()
                                                                : v.toString().toUtf8());
    }
    // Copied out before the caller's record is put back into the same buffer.
    buffer = QByteArray(RecordBuffer(), RecordLength());
    std::memcpy(RecordBuffer(), saved.constData(), size_t(saved.size()));
}

} // namespace Dbf
