#pragma once

// Small types every layer of the DBF table engine shares: its two exception classes, the
// letters of logical values, date numbers (Julian days), the owning list, the typed value
// buffer of index keys and expression results, the record-number bit set and file-name
// helpers. Texts of a table are bytes in the table's code page (UTF-8 here); the helpers
// that compare or change case work on those bytes decoded as UTF-8.
// Threads: everything here is either immutable or owned by one table object.

#include "core/system/CoreExceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QDate;

namespace Dbf {

/// Every failure of the table engine.
TW_DECLARE_EXCEPTION(EHalcyonError, Exception)
/// A table opened with a wrong, missing or superfluous key.
TW_DECLARE_EXCEPTION(EHalcyonEncryption, Exception)

/// Where a table, its memo file and its index files take their locks (byte offsets far
/// beyond the data, so locks never block reading).
enum class TgsLokProtocol { Default, DB4Lock, ClipLock, FoxLock };

/// Letters of a logical field that read as true and as false.
inline constexpr char LogicTrueLetters[] = "TtYyJj";
inline constexpr char LogicFalseLetters[] = "FfNn";
bool IsLogicTrueLetter(char c);
bool IsLogicFalseLetter(char c);

// ---- Locale text helpers (UTF-8 bytes) ----
int CompareTextCase(const QByteArray &a, const QByteArray &b);
int CompareTextNoCase(const QByteArray &a, const QByteArray &b);
/// 1-based position of \a sub in \a text, 0 when absent.
int AnsiPos(const QByteArray &sub, const QByteArray &text);
QByteArray LowerText(const QByteArray &text);
QByteArray UpperText(const QByteArray &text);

/// Date numbers are Julian day numbers: 2,415,019 is 30 December 1899 (day 0 of the
/// date-time scale); 0 means no date.
class TgsDBFDate
{
public:
    static constexpr int JulianOffset = 2415019;

    /// The process-wide instance (four-digit years on).
    static const TgsDBFDate &Instance();

    bool FourDigitYear = true;

    static int FromDate(const QDate &date);
    static QDate ToDate(int julian);
    void DecodeJulian(int julian, int &year, int &month, int &day) const;
    int Today() const;
    /// 1 Sunday ... 7 Saturday; 0 for 0 or less.
    int JulianDayOfWeek(int julian) const;
    /// "yyyymmdd"; eight blanks for 0 or less.
    QByteArray JulianToDTOS(int julian) const;
    /// The date in the short date format, with a four-digit year; blanks for no date.
    QString JulianToText(int julian) const;
    /// Blank or "00000000": 0. Eight digits: year, month, day (no valid date gives the
    /// offset). Anything else is read with the short date format; raises EHalcyonError when
    /// it is no date.
    int TextToJulian(const QByteArray &text) const;
    /// The short date format as JulianToText uses it (upper case, four-digit year).
    QString ShortDateMask() const;
};

/// A list that owns its items.
template <class T> class TgsCollection
{
public:
    virtual ~TgsCollection() = default;
    int Count() const { return int(m_items.size()); }
    T *Items(int index) const { return m_items.at(size_t(index)).get(); }
    T *Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    void Remove(T *item)
    {
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            if (it->get() == item) {
                m_items.erase(it);
                return;
            }
    }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

/// A typed value of an index key or expression result.
class TgsVariant
{
public:
    enum TType : quint8 { gsvEmpty = 0, gsvText = 1, gsvNumber = 2, gsvDate = 3,
                          gsvLogical = 4, gsvRaw = 5 };

    explicit TgsVariant(int size = 0);

    TType Type() const { return m_type; }
    int Length() const { return int(m_data.size()); }
    const QByteArray &Data() const { return m_data; }

    void Clear();
    bool Assign(const TgsVariant *other);
    void SetLength(int n);
    void SetString(const QByteArray &text);
    void SetNumber(double value);
    void SetDate(int julian);
    void SetBoolean(bool value);
    void SetRaw(const QByteArray &bytes);
    void AppendRaw(const QByteArray &bytes);
    void UpperCaseValue();
    void PadToLength(int n);
    void TrimTrailingBlanks();

    bool AsBoolean() const;
    int AsDate() const;
    double AsNumber() const;
    QByteArray AsString() const;

    /// -1, 0 or 1 (or \a prefixValue when this text is a leading part of the other);
    /// \a position counts the bytes compared. \a collation maps bytes when given (256
    /// entries). Raises EHalcyonError "Variant types mismatch for compare".
    int Compare(const TgsVariant *other, int &position, const quint8 *collation,
                int prefixValue) const;
    /// Compare with a number value taken as raw bytes.
    int CompareRaw(const TgsVariant *other, int &position, const quint8 *collation,
                   int prefixValue) const;

private:
    int DoCompare(const TgsVariant *other, int &position, const quint8 *collation,
                  int prefixValue, bool numberAsRaw) const;

    QByteArray m_data;
    TType m_type = gsvEmpty;
};

/// A set of record numbers as bit pages of 16,384 bytes (131,072 numbers each).
class TgsHugeSet
{
public:
    static constexpr int PageBytes = 16384;
    static constexpr int PageBits = PageBytes * 8;

    TgsHugeSet();
    ~TgsHugeSet();

    int Highest() const { return m_highest; }
    int PageCount() const { return int(m_pages.size()); }
    void Extend(int n);
    void Clear();
    void Invert();
    void IntersectWith(TgsHugeSet &other);
    void UnionWith(TgsHugeSet &other);
    /// \a operation: 0 clear, 1 set, 2 flip.
    void SetBit(int n, int operation);
    bool Test(int n) const;

private:
    std::vector<std::unique_ptr<quint8[]>> m_pages;
    int m_highest = -1;
};

/// The scrambling of encrypted tables: a reversible byte transformation under \a key
/// (\a encode chooses the direction); an empty key copies. \a src and \a dst may be the same.
/// The same routine serves records, descriptors, memo texts and index pages.
void ScrambleBytes(const QByteArray &key, const char *src, char *dst, qint64 length,
                   bool encode);

// ---- File-name helpers ----
/// \a name unchanged when it has an extension, else with \a extension (which brings its dot).
QString ForceExtension(const QString &name, const QString &extension);
/// The file name without folder and extension.
QString BaseFileName(const QString &name);
/// \a text filled with \a c up to \a n bytes.
QByteArray PadZeroText(const QByteArray &text, char c, int n);

} // namespace Dbf
