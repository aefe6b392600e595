#pragma once

// The field access layer of an open table: fields by name or number, and their values in the
// current record buffer as raw bytes, dates, numbers, logicals, converted text and memos;
// deleting and recalling records; blanking a new record. At opening it also registers the
// table's fields and functions with its expression link.
//
// Value encodings (Visual FoxPro: version byte 0x30): C text padded with blanks; D "yyyymmdd";
// N and F right-aligned decimal text with a point; L one letter; M, B, G the memo block
// number as right-aligned text (Visual FoxPro: I int32, B double, G/M int32 block, Y int64 x
// 10,000, T Julian day + milliseconds). Texts are the file's bytes (UTF-8 written here).
// Failures: EHalcyonError with the messages of this layer; a failed store leaves the record
// buffer as it was.

#include "writers/dbf/TableFile.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Dbf {

class GSO_dBaseFld;
class TgsExpUserLink;
class TgsUserDefFieldVar;

/// One field of an open table, kept in a list by name.
struct TgsDBFFields
{
    GSO_dBaseFld *Table = nullptr;
    QByteArray Name;
    char Type = 'C';
    quint8 LengthByte = 0;
    quint8 DecimalsByte = 0;
    int Number = 0;
    int Offset = 0;
    std::unique_ptr<TgsUserDefFieldVar> FieldVar;   ///< the plain field variable
};

/// Room FixedNumberText needs.
constexpr int FixedNumberRoom = 400;
/// The text QByteArray::number(value, 'f', places) gives, at \a out (FixedNumberRoom bytes):
/// the decimal correctly rounded, an exact tie away from zero, and no sign on a zero. Returns
/// the length.
int FixedNumberText(double value, int places, char *out);

class GSO_dBaseFld : public GSO_dBaseDBF
{
public:
    GSO_dBaseFld(const QString &fileName, const QByteArray &key, bool readWrite, bool shared);
    ~GSO_dBaseFld() override;

    // Operations added to the table ("No" twins take a field number; out of range answers
    // empty, 0 or false).
    virtual const TDBFFieldDesc &FieldByName(const QByteArray &name);
    virtual void BlankRecord();
    virtual int GetFieldDate(const QByteArray &name);
    virtual int GetFieldDateNo(int n);
    virtual bool PutFieldDate(const QByteArray &name, int julian);
    virtual bool PutFieldDateNo(int n, int julian);
    virtual void DeleteRecord();
    virtual QByteArray GetFieldRaw(const QByteArray &name);
    virtual QByteArray GetFieldRawNo(int n);
    virtual bool PutFieldRaw(const QByteArray &name, const QByteArray &text);
    virtual bool PutFieldRawNo(int n, const QByteArray &text);
    virtual int FieldDecimals(int n);
    virtual int FieldLength(int n);
    virtual int FieldOffset(int n);
    virtual QByteArray FieldName(int n);
    virtual char FieldType(int n);
    virtual bool GetFieldLogic(const QByteArray &name);
    virtual bool GetFieldLogicNo(int n);
    virtual bool PutFieldLogic(const QByteArray &name, bool value);
    virtual bool PutFieldLogicNo(int n, bool value);
    virtual double GetFieldNumber(const QByteArray &name);
    virtual double GetFieldNumberNo(int n);
    virtual bool PutFieldNumber(const QByteArray &name, double value);
    virtual bool PutFieldNumberNo(int n, double value);
    virtual QByteArray GetFieldString(const QByteArray &name);
    virtual QByteArray GetFieldStringNo(int n);
    virtual bool PutFieldString(const QByteArray &name, const QByteArray &text);
    virtual bool PutFieldStringNo(int n, const QByteArray &text);
    virtual void UndeleteRecord();

    void GotoRecord(int n) override;

    /// An integer stored exactly (no detour through a double): right-aligned in the field's
    /// width, with its decimals as zeros. Visual FoxPro I, Y and T take it as a number.
    bool PutFieldInt64No(int n, qint64 value);
    /// A decimal text ("-12.5") stored right-aligned as it stands, when it fits the field.
    bool PutFieldDecimalTextNo(int n, const QByteArray &text);

    const TDBFFieldDesc &CheckFieldType(const QByteArray &name, char type);
    /// 1-based field number, 0 when none (trailing blanks ignored, case ignored).
    int FindField(const QByteArray &name) const;
    int FieldNo(const QByteArray &name) const { return FindField(name); }
    QByteArray ReadFieldRaw(const TDBFFieldDesc &field) const;
    void WriteFieldRaw(const TDBFFieldDesc &field, const QByteArray &text);
    void ClearFieldChanges();
    bool FieldChanged(int n) const { return m_fieldChanged.at(size_t(n)) != 0; }
    bool RecordModified() const { return m_recordModified; }
    void SetRecordModified(bool value) { m_recordModified = value; }

    GSobjMemo *MemoFor(int n);
    qint64 MemoSize(int n);
    /// Reads at most \a size bytes of field \a n's memo; answers the count read.
    qint64 ReadMemo(int n, QByteArray &buffer, qint64 size);
    /// Writes the memo of field \a n and stores its block number (0 for size 0).
    qint64 WriteMemo(int n, const char *buffer, qint64 size);

    /// Blanks \a buffer's record and stores each value's text in the named fields
    /// (";"-separated); a null value as empty text, a byte array as its bytes, any other
    /// value as its UTF-8 text.
    void FillSearchRecord(QByteArray &buffer, const QString &fieldNames,
                          const QVariantList &values);

    TgsExpUserLink *UserLink() const { return m_link.get(); }
    const std::vector<std::unique_ptr<TgsDBFFields>> &FieldObjects() const { return m_fieldObjects; }
    bool ProductionIndex() const { return m_productionIndex; }

private:
    const TDBFFieldDesc *Field(int n) const;
    QString Where(const TDBFFieldDesc &field) const;
    void MarkChanged(const TDBFFieldDesc &field);

    std::unique_ptr<TgsExpUserLink> m_link;
    std::vector<std::unique_ptr<TgsDBFFields>> m_fieldObjects;
    bool m_productionIndex = false;
    std::vector<char> m_blank;   ///< a blank record, made by the first BlankRecord
};

} // namespace Dbf
