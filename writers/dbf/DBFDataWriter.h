#pragma once

// The DBF writer (export format "DBF"): one table per exported object, created for the
// source's fields in the project's table version, with its memo file when a field needs one;
// one record appended per source record. Also the name helpers and the display texts of the
// two options.
//
// Field types are settled once when the table opens (the per-row path only reads the plan):
//   texts             C with 4 bytes per character of the declared size (UTF-8), at most 254
//                     bytes in dBase III/IV (their readers ignore a length high byte) and
//                     65,535 in FoxPro/Clipper; a size beyond that, or unknown, gives a memo
//   integers          N;6 / N;11 / N;21, written from the 64-bit value
//   decimals          N with room for sign, precision and point, the declared scale as
//                     decimals, when that fits 20 characters; else N;20;4 (as doubles)
//   floating point    N;20;4; booleans L; dates D; times C;8; date-times C;19; GUIDs C;38
//   BLOBs, memos,     M (memo file), bytes as they are
//   anything else
// NULL leaves the field blank. A value that does not fit its field fails the record, naming
// the field: nothing is ever cut.
// Memory: one record and one memo value at a time. Failures: EDataWriterError and the
// engine's EHalcyonError, naming the file or field.

#include "core/writers/CoreDataWriter.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Dbf {
class TgsDBFTable;
}

/// Property object of the DBF writer. It offers IFileWritable only: a DBF export is never
/// split and has no caption or quoting options, and an existing file is never accepted.
class TDBFWriterProperties : public TDataWriterProperties
{
    Q_OBJECT
public:
    enum TDBFFileVersion { fvxBase3, fvxFoxPro, fvxBase4, fvxClipper };
    Q_ENUM(TDBFFileVersion)
    /// Stored with the project and shown by the options page; it does not change the bytes.
    enum TDBFFileCharSet { fccAnsi, fccOem };
    Q_ENUM(TDBFFileCharSet)

private:
    Q_PROPERTY(TDBFFileVersion DBFVersion MEMBER DBFVersion)
    Q_PROPERTY(TDBFFileCharSet DBFCharset MEMBER DBFCharset)

public:
    Q_INVOKABLE explicit TDBFWriterProperties(QObject *parent = nullptr);
    ~TDBFWriterProperties() override;

    TDBFFileVersion DBFVersion = fvxBase3;
    TDBFFileCharSet DBFCharset = fccAnsi;


private:
    TFileWritableImplClass *m_file;
};

using TDBFFileVersion = TDBFWriterProperties::TDBFFileVersion;
using TDBFFileCharSet = TDBFWriterProperties::TDBFFileCharSet;

/// The writer of format 6. The core decides the file name, refuses an existing target and
/// never splits (the options offer IFileWritable only).
class TDBFDataWriter : public TCoreDataWriter
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDBFDataWriter(QObject *parent = nullptr);
    ~TDBFDataWriter() override;

    TDBFWriterProperties *GetDBFProperties();

    /// A unique field name of at most 10 characters: upper case, only A-Z, 0-9 and "_",
    /// starting with a letter ("FIELD<n>" when nothing is left), "_<n>" added on a clash
    /// (compared without case). The caller adds the result to \a used.
    static QString MakeFieldName(const QString &name, const QStringList &used);

    /// The memo file of \a target under the chosen version (.dbt, or .fpt for FoxPro).
    QStringList CompanionFiles(const QString &target) override;

    /// The open table between OpenFile and CloseFile (tests).
    Dbf::TgsDBFTable *Table() const { return m_table.get(); }

protected:
    TDataWriterProperties *CreateProperties() override;
    void OpenFile(const QString &fileName, TDataSet *dataSet) override;
    void CloseFile() override;
    void WriteRecord(TDataSet *dataSet) override;

private:
    struct TColumn;
    void Prepare(TDataSet *dataSet, QStringList &lines);
    void StoreValue(TColumn &column);
    /// Fails the record: the source's \a value does not fit the number field of \a column.
    [[noreturn]] void RaiseDoesNotFit(const TColumn &column, const QString &value);

    std::unique_ptr<Dbf::TgsDBFTable> m_table;
    std::vector<TColumn> m_columns;
    QString m_text;           ///< reused for every value
};

/// A unique DOS-style base name of at most 8 characters for one exported object ("FILE<n>"
/// when nothing is left); the caller adds the extension and the result to \a used.
QString MakeDBFFileName(const QString &objectName, const QStringList &used);

/// "dBase III", "FoxPro", "dBase IV", "Clipper"; any other value "dBase III+".
QString DBFFileVersionToStr(int version);
/// Exact texts; "dBase III+" and any unknown text give fvxBase3.
TDBFFileVersion StrToDBFFileVersion(const QString &text);
/// "ANSI" or "OEM".
QString DBFCharsetToStr(TDBFFileCharSet charset);
/// "OEM" gives fccOem, any other text fccAnsi (exact comparison).
TDBFFileCharSet StrToDBFCharset(const QString &text);
