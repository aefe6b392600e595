#include "core/writers/XMLDataWriter.h"

#include <QStringList>

TXMLWriterProperties::TXMLWriterProperties(QObject *parent)
    : TDataWriterProperties(parent),
      m_file(new TXMLFileWritableImplClass(this)),
      m_multipleFile(new TMultipleFileWritableImplClass(this))
{
    Delegate<IMultipleFileWritable>(m_multipleFile);
    Delegate<IFileWritable>(m_file);
}

TXMLWriterProperties::~TXMLWriterProperties() = default;

void TXMLWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TXMLWriterProperties *>(source)) {
        TableName = other->TableName;
    }
    TDataWriterProperties::Assign(source);
}

void GetXmlEncodingList(QStringList &list)
{
    list = QStringList{
        QStringLiteral("iso-8859-1"),   QStringLiteral("utf-8"),
        QStringLiteral("iso-8859-2"),   QStringLiteral("shift_jis"),
        QStringLiteral("utf-16"),       QStringLiteral("windows-1251"),
        QStringLiteral("windows-1250"), QStringLiteral("iso-8859-9"),
        QStringLiteral("windows-1252"), QStringLiteral("euc-jp"),
        QStringLiteral("iso-8859-15"),  QStringLiteral("us-ascii"),
        QStringLiteral("big5"),         QStringLiteral("gb2312"),
        QStringLiteral("windows-1257"), QStringLiteral("windows-1255"),
        QStringLiteral("iso-2022-jp"),  QStringLiteral("iso-8859-7"),
        QStringLiteral("windows-1256"), QStringLiteral("iso-8859-13"),
        QStringLiteral("tis-620"),      QStringLiteral("shift-jis"),
        QStringLiteral("koi8-r"),       QStringLiteral("euc-kr"),
        QStringLiteral("windows-1254"), QStringLiteral("iso8859-1"),
        QStringLiteral("latin1"),       QStringLiteral("cp1251"),
    };
}
