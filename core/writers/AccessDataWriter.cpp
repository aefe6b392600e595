#include "core/writers/AccessDataWriter.h"

#include <QStringList>

TAccessWriterProperties::TAccessWriterProperties(QObject *parent)
    : TDataWriterProperties(parent), m_file(new TAccessFileWritableImplClass(this))
{
    Delegate<IFileWritable>(m_file);
}

TAccessWriterProperties::~TAccessWriterProperties() = default;

void TAccessWriterProperties::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TAccessWriterProperties *>(source)) {
        TableName = other->TableName;
        DropExistingTable = other->DropExistingTable;
    }
    TDataWriterProperties::Assign(source);
}

QString MakeAccessTableName(const QString &name, const QStringList *usedNames,
                            const QString &defaultName)
{
    constexpr int kMaxLength = 64;
    static const QString kRemoved = QStringLiteral("!\"'.[]`");

    QString result;
    result.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 32 || kRemoved.contains(c))
            continue;
        result += c;
    }
    int start = 0;
    while (start < result.size() && result.at(start) == QLatin1Char(' '))
        ++start;
    result.remove(0, start);
    if (result.isEmpty()) {
        result = defaultName;
        if (usedNames)
            result += QString::number(usedNames->size() + 1);
    }
    result.truncate(kMaxLength);
    if (!usedNames)
        return result;

    QString suffix;
    for (int n = 1; usedNames->contains(result + suffix, Qt::CaseInsensitive); ++n) {
        suffix = QStringLiteral("_%1").arg(n);
        if (result.size() + suffix.size() > kMaxLength)
            result.truncate(kMaxLength - suffix.size());
    }
    return result + suffix;
}
