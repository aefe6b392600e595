#include "writers/BaseExportEngine.h"


// Owned sub-objects are QObject children: they live exactly as long as their options object.

TDefaultExcelOptions::TDefaultExcelOptions(QObject *parent)
    : TPersistent(parent), m_font(new TExcelFont(this)), m_captionFont(new TExcelFont(this)),
      m_dataFormats(new TExcelDataFormats(this))
{
    m_captionFont->FontStyle = TFont::fsBold;
    m_dataFormats->DateTimeFormat = QStringLiteral("General");
    m_dataFormats->DateFormat = QStringLiteral("General");
    m_dataFormats->TimeFormat = QStringLiteral("General");
    m_dataFormats->IntegerFormat = QStringLiteral("0");
    m_dataFormats->FloatFormat = QStringLiteral("General");
    m_dataFormats->CurrencyFormat =
        QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
}

TDefaultExcelOptions::~TDefaultExcelOptions() = default;

void TDefaultExcelOptions::Assign(const TPersistent *source)
{
    const auto *other = qobject_cast<const TDefaultExcelOptions *>(source);
    if (!other)
        return TPersistent::Assign(source);
    m_font->Assign(other->m_font);
    m_captionFont->Assign(other->m_captionFont);
    EnableCaptions = other->EnableCaptions;
    m_dataFormats->Assign(other->m_dataFormats);
}

TDefaultHtmlOptions::TDefaultHtmlOptions(QObject *parent)
    : TPersistent(parent), BgColor(clWhite), BgCaptionColor(clGray), m_font(new TFont(this)),
      m_captionFont(new TFont(this))
{
    m_font->Color = clBlack;
    m_captionFont->Color = clBlack;
    m_captionFont->Style = TFont::fsBold;
}

TDefaultHtmlOptions::~TDefaultHtmlOptions() = default;

void TDefaultHtmlOptions::Assign(const TPersistent *source)
{
    const auto *other = qobject_cast<const TDefaultHtmlOptions *>(source);
    if (!other)
        return TPersistent::Assign(source);
    EnableCaptions = other->EnableCaptions;
    m_font->Assign(other->m_font);
    BgColor = other->BgColor;
    BgCaptionColor = other->BgCaptionColor;
    m_captionFont->Assign(other->m_captionFont);
}

TDefaultOfficeOptions::TDefaultOfficeOptions(QObject *parent)
    : TPersistent(parent), m_dataStyle(new TDataParagraphStyle(this)),
      m_captionStyle(new TCaptionParagraphStyle(this))
{
}

TDefaultOfficeOptions::~TDefaultOfficeOptions() = default;

void TDefaultOfficeOptions::Assign(const TPersistent *source)
{
    const auto *other = qobject_cast<const TDefaultOfficeOptions *>(source);
    if (!other)
        return TPersistent::Assign(source);
    m_dataStyle->Assign(other->m_dataStyle);
    m_captionStyle->Assign(other->m_captionStyle);
    EnableCaptions = other->EnableCaptions;
}

TExportOptions::TExportOptions(QObject *parent)
    : TBaseOptions(parent), m_excel(new TDefaultExcelOptions(this)),
      m_html(new TDefaultHtmlOptions(this)), m_office(new TDefaultOfficeOptions(this))
{
}

TExportOptions::~TExportOptions() = default;
