#pragma once

// Options of the DBF table writer (export format "DBF") and the display texts of its two
// choices. The writer itself is not built yet: these classes exist so that projects of this
// format load and save now.

#include "core/writers/CoreDataWriter.h"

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

/// "dBase III", "FoxPro", "dBase IV", "Clipper"; any other value "dBase III+".
QString DBFFileVersionToStr(int version);
/// Exact texts; "dBase III+" and any unknown text give fvxBase3.
TDBFFileVersion StrToDBFFileVersion(const QString &text);
/// "ANSI" or "OEM".
QString DBFCharsetToStr(TDBFFileCharSet charset);
/// "OEM" gives fccOem, any other text fccAnsi (exact comparison).
TDBFFileCharSet StrToDBFCharset(const QString &text);
