/*
 * Fills a combo box with Qt's named colours and stores each colour's packed integer as item data,
 * so reading and selecting go by number, not by text. The constructor packs with ToColorValue and
 * SetColorValue unpacks with FromColorValue, so the two must stay exact inverses.
 */
#include "wizard/cxColorComboBox.h"

#include <QColor>
#include <QPixmap>

namespace {

QIcon Swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

} // namespace

TcxColorComboBox::TcxColorComboBox(QWidget *parent) : QComboBox(parent)
{
    // One entry per colour: a name that another name already gave (grey, gray) is left out.
    QList<int> seen;
    for (const QString &name : QColor::colorNames()) {
        const int value = ToColorValue(QColor::fromString(name));
        if (seen.contains(value))
            continue;
        seen << value;
        addItem(Swatch(QColor::fromString(name)), name, value);
    }
    setMaxVisibleItems(20);
    setMinimumContentsLength(12);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

int TcxColorComboBox::ColorValue() const
{
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

void TcxColorComboBox::SetColorValue(int value)
{
    // Only 24 bits take part, as findData has to match the stored values exactly: -1 becomes
    // 0xFFFFFF and selects white.
    value &= 0xFFFFFF;
    int index = findData(value);
    if (index < 0) {
        const QColor color = FromColorValue(value);
        addItem(Swatch(color), color.name(QColor::HexRgb).toUpper(), value);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

int TcxColorComboBox::ToColorValue(const QColor &color)
{
    // Orange (255, 165, 0) gives 255 + 165 * 256 = 42495.
    return color.red() | color.green() << 8 | color.blue() << 16;
}

QColor TcxColorComboBox::FromColorValue(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
