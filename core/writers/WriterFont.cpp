/*
 * Sets a font's starting face and compares fonts by value.
 */
#include "core/writers/WriterFont.h"

TFont::TFont(QObject *parent) : TPersistent(parent), Name(DefaultName()) {}

QString TFont::DefaultName()
{
    return QStringLiteral("Arial");
}

bool TFont::operator==(const TFont &other) const
{
    // Case counts in names: "Arial" and "arial" differ; parents are ignored.
    return Color == other.Color && Name == other.Name && Size == other.Size
        && Style == other.Style;
}
