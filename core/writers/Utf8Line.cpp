#include "core/writers/Utf8Line.h"

#include "core/writers/QuickFileStream.h"

#include <QByteArray>

void TUtf8Line::PutText(QStringView text)
{
    const qint64 n = EncodeBmpUtf8(text, Room(text.size() * 3));
    if (n >= 0) {
        m_size += n;
        return;
    }
    Put(QByteArrayView(text.toUtf8()));
}
