#pragma once

// Page settings of the RTF document model. The rest of the model (the RTF text writer, the
// table layer, cell styles) is not built yet; the page settings exist so that the RTF
// writer's options load and save now.

#include "core/system/Persistent.h"

#include <QString>

#include <QStringList>

/// Paper, margins (millimetres) and header and footer text of an RTF document.
class TRTFPageProperties : public TPersistent
{
    Q_OBJECT
public:
    enum TPageSize { psA3, psA4, psA5, psB4, psB5, psLetter, psLegal, psCustom };
    Q_ENUM(TPageSize)
    enum TPageOrientation { poPortrait, poLandscape };
    Q_ENUM(TPageOrientation)

private:
    Q_PROPERTY(TPageSize PageSize MEMBER PageSize)
    Q_PROPERTY(int PageWidth MEMBER PageWidth)
    Q_PROPERTY(int PageHeight MEMBER PageHeight)
    Q_PROPERTY(TPageOrientation PageOrientation MEMBER PageOrientation)
    Q_PROPERTY(int LeftMargin MEMBER LeftMargin)
    Q_PROPERTY(int RightMargin MEMBER RightMargin)
    Q_PROPERTY(int TopMargin MEMBER TopMargin)
    Q_PROPERTY(int BottomMargin MEMBER BottomMargin)
    Q_PROPERTY(QString HeaderText MEMBER HeaderText)
    Q_PROPERTY(QString FooterText MEMBER FooterText)

public:
    Q_INVOKABLE explicit TRTFPageProperties(QObject *parent = nullptr);
    ~TRTFPageProperties() override;

    TPageSize PageSize = psA4;
    int PageWidth = 210;
    int PageHeight = 297;
    TPageOrientation PageOrientation = poPortrait;
    int LeftMargin = 30;
    int RightMargin = 15;
    int TopMargin = 20;
    int BottomMargin = 20;
    QString HeaderText;
    QString FooterText;

    /// Paper width and height after orientation (PageWidth/PageHeight for a custom size).
    int EffectiveWidth() const;
    int EffectiveHeight() const;

};

using TPageSize = TRTFPageProperties::TPageSize;
using TPageOrientation = TRTFPageProperties::TPageOrientation;

/// "A3", "A4", "A5", "B4", "B5", "Letter", "Legal"; empty for the custom size.
QString GetRtfPageSizeName(TPageSize size);
/// The size whose name equals \a name without regard to case; psCustom when none does.
TPageSize GetRtfPageSizeFromName(const QString &name);
/// The seven named sizes, custom left out.
void GetRtfPageSizeList(QStringList &list);
