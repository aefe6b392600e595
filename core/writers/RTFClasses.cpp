#include "core/writers/RTFClasses.h"

#include <QStringList>

namespace {

struct PaperSize
{
    const char *name;
    int width;
    int height;
};

// Portrait width by height in millimetres, indexed by TPageSize.
constexpr PaperSize kPaperSizes[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"B4", 250, 353},
    {"B5", 176, 250}, {"Letter", 216, 279}, {"Legal", 216, 356}, {"", 0, 0},
};

} // namespace

TRTFPageProperties::TRTFPageProperties(QObject *parent) : TPersistent(parent) {}

TRTFPageProperties::~TRTFPageProperties() = default;

int TRTFPageProperties::EffectiveWidth() const
{
    const PaperSize &paper = kPaperSizes[PageSize];
    const int width = PageSize == psCustom ? PageWidth : paper.width;
    const int height = PageSize == psCustom ? PageHeight : paper.height;
    return PageOrientation == poPortrait ? width : height;
}

int TRTFPageProperties::EffectiveHeight() const
{
    const PaperSize &paper = kPaperSizes[PageSize];
    const int width = PageSize == psCustom ? PageWidth : paper.width;
    const int height = PageSize == psCustom ? PageHeight : paper.height;
    return PageOrientation == poPortrait ? height : width;
}

QString GetRtfPageSizeName(TPageSize size)
{
    if (size < TRTFPageProperties::psA3 || size > TRTFPageProperties::psCustom)
        return QString();
    return QString::fromLatin1(kPaperSizes[size].name);
}

TPageSize GetRtfPageSizeFromName(const QString &name)
{
    for (int i = TRTFPageProperties::psA3; i <= TRTFPageProperties::psCustom; ++i) {
        if (QString::compare(QString::fromLatin1(kPaperSizes[i].name), name,
                             Qt::CaseInsensitive) == 0)
            return TPageSize(i);
    }
    return TRTFPageProperties::psCustom;
}

void GetRtfPageSizeList(QStringList &list)
{
    list.clear();
    for (int i = TRTFPageProperties::psA3; i < TRTFPageProperties::psCustom; ++i)
        list << QString::fromLatin1(kPaperSizes[i].name);
}
