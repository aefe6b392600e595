/*
 * Gives fresh export options their starting look. Building a TExportOptions builds its three
 * groups, and each group creates its own fonts, formats or styles before its constructor body
 * adjusts them; what is not set here stays as those classes leave it.
 */
#include "writers/BaseExportEngine.h"

// Owned sub-objects are QObject children: they live exactly as long as their options object.

TDefaultExcelOptions::TDefaultExcelOptions(QObject *parent)
    : TPersistent(parent), m_font(new TExcelFont(this)), m_captionFont(new TExcelFont(this)),
      m_dataFormats(new TExcelDataFormats(this))
{
    // Bold is the only thing set here that tells the caption font from the data font.
    m_captionFont->FontStyle = TFont::fsBold;
    m_dataFormats->DateTimeFormat = QStringLiteral("General");
    m_dataFormats->DateFormat = QStringLiteral("General");
    m_dataFormats->TimeFormat = QStringLiteral("General");
    m_dataFormats->IntegerFormat = QStringLiteral("0");
    m_dataFormats->FloatFormat = QStringLiteral("General");
    // Four sections: positive, negative in parentheses, zero as a dash, and text; -1234.5 shows as
    // $ (1,234.50).
    m_dataFormats->CurrencyFormat =
        QStringLiteral("_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)");
}

TDefaultExcelOptions::~TDefaultExcelOptions() = default;

TDefaultHtmlOptions::TDefaultHtmlOptions(QObject *parent)
    : TPersistent(parent), BgColor(clWhite), BgCaptionColor(clGray), m_font(new TFont(this)),
      m_captionFont(new TFont(this))
{
    m_font->Color = clBlack;
    m_captionFont->Color = clBlack;
    m_captionFont->Style = TFont::fsBold;
}

TDefaultHtmlOptions::~TDefaultHtmlOptions() = default;

TDefaultOfficeOptions::TDefaultOfficeOptions(QObject *parent)
    : TPersistent(parent), m_dataStyle(new TDataParagraphStyle(this)),
      m_captionStyle(new TCaptionParagraphStyle(this))
{
}

TDefaultOfficeOptions::~TDefaultOfficeOptions() = default;

TExportOptions::TExportOptions(QObject *parent)
    : TBaseOptions(parent), m_excel(new TDefaultExcelOptions(this)),
      m_html(new TDefaultHtmlOptions(this)), m_office(new TDefaultOfficeOptions(this))
{
}

TExportOptions::~TExportOptions() = default;
