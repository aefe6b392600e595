#include "core/writers/WriterFont.h"

TFont::TFont(QObject *parent) : TPersistent(parent), Name(DefaultName()) {}

QString TFont::DefaultName()
{
    return QStringLiteral("Arial");
}

void TFont::Assign(const TPersistent *source)
{
    if (const auto *font = qobject_cast<const TFont *>(source)) {
        Color = font->Color;
        Name = font->Name;
        Size = font->Size;
        Style = font->Style;
        return;
    }
    TPersistent::Assign(source);
}

bool TFont::operator==(const TFont &other) const
{
    return Color == other.Color && Name == other.Name && Size == other.Size
        && Style == other.Style;
}
