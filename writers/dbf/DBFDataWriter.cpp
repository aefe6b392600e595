#include "writers/dbf/DBFDataWriter.h"

TDBFWriterProperties::TDBFWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_file(new TFileWritableImplClass(this))
{
    Delegate<IFileWritable>(m_file);
}

TDBFWriterProperties::~TDBFWriterProperties() = default;

QString DBFFileVersionToStr(int version)
{
    switch (version) {
    case TDBFWriterProperties::fvxBase3:
        return QStringLiteral("dBase III");
    case TDBFWriterProperties::fvxFoxPro:
        return QStringLiteral("FoxPro");
    case TDBFWriterProperties::fvxBase4:
        return QStringLiteral("dBase IV");
    case TDBFWriterProperties::fvxClipper:
        return QStringLiteral("Clipper");
    default:
        return QStringLiteral("dBase III+");
    }
}

TDBFFileVersion StrToDBFFileVersion(const QString &text)
{
    if (text == QLatin1String("FoxPro"))
        return TDBFWriterProperties::fvxFoxPro;
    if (text == QLatin1String("dBase IV"))
        return TDBFWriterProperties::fvxBase4;
    if (text == QLatin1String("Clipper"))
        return TDBFWriterProperties::fvxClipper;
    return TDBFWriterProperties::fvxBase3;
}

QString DBFCharsetToStr(TDBFFileCharSet charset)
{
    return charset == TDBFWriterProperties::fccOem ? QStringLiteral("OEM")
                                                   : QStringLiteral("ANSI");
}

TDBFFileCharSet StrToDBFCharset(const QString &text)
{
    return text == QLatin1String("OEM") ? TDBFWriterProperties::fccOem
                                        : TDBFWriterProperties::fccAnsi;
}
