/*
 * Declares a tree of option objects whose settings are exposed as Qt properties, so they can be
 * reached by name. TExportOptions is the root and owns one group per document family; each group
 * owns its fonts, formats or styles. Object properties have a getter but no setter: the pointers
 * stay the same for the group's life, and a change is made inside the object they point to.
 */
#pragma once

// Program options of the export programs: TBaseOptions plus the most-recently-used lists, the
// locations of the two dump utilities and the default look of Excel, HTML and office
// documents that new projects start from. Stored in "config.xml" like the base options.

#include "core/storage/BaseOptions.h"
// Published object properties need their complete types for Qt's meta-type system.
#include "core/writers/WriterFont.h"
#include "writers/office/OfficeExport.h"
#include "writers/xls/ExcelDataWriter.h"

class TDefaultExcelOptions : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(TExcelFont *Font READ Font)
    Q_PROPERTY(TExcelFont *CaptionFont READ CaptionFont)
    Q_PROPERTY(bool EnableCaptions MEMBER EnableCaptions)
    Q_PROPERTY(TExcelDataFormats *DataFormats READ DataFormats)
public:
    // With a null parent the caller owns the object and must delete it.
    explicit TDefaultExcelOptions(QObject *parent = nullptr);
    ~TDefaultExcelOptions() override;

    // The getter is const but the font is not, so even a const group lets its font be edited.
    TExcelFont *Font() const { return m_font; }
    TExcelFont *CaptionFont() const { return m_captionFont; }
    // A MEMBER property is a plain field: writing it, directly or by name, runs no check and sends
    // no signal.
    bool EnableCaptions = true;
    TExcelDataFormats *DataFormats() const { return m_dataFormats; }


private:
    TExcelFont *m_font;
    TExcelFont *m_captionFont;
    TExcelDataFormats *m_dataFormats;
};

class TDefaultHtmlOptions : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(bool EnableCaptions MEMBER EnableCaptions)
    Q_PROPERTY(TFont *Font READ Font)
    Q_PROPERTY(int BgColor MEMBER BgColor)
    Q_PROPERTY(int BgCaptionColor MEMBER BgCaptionColor)
    Q_PROPERTY(TFont *CaptionFont READ CaptionFont)
public:
    explicit TDefaultHtmlOptions(QObject *parent = nullptr);
    ~TDefaultHtmlOptions() override;

    bool EnableCaptions = true;
    TFont *Font() const { return m_font; }
    // Has no initialiser here, so the constructor must set it; 0x0000FF is pure red.
    int BgColor;         ///< red in the lowest byte
    // Uses the same byte order as BgColor and also relies on the constructor.
    int BgCaptionColor;
    TFont *CaptionFont() const { return m_captionFont; }


private:
    TFont *m_font;
    TFont *m_captionFont;
};

// The constructor only creates the two styles, so they start with the defaults of their own
// classes.
class TDefaultOfficeOptions : public TPersistent
{
    Q_OBJECT
    Q_PROPERTY(TDataParagraphStyle *DataStyle READ DataStyle)
    Q_PROPERTY(TCaptionParagraphStyle *CaptionStyle READ CaptionStyle)
    Q_PROPERTY(bool EnableCaptions MEMBER EnableCaptions)
public:
    explicit TDefaultOfficeOptions(QObject *parent = nullptr);
    ~TDefaultOfficeOptions() override;

    TDataParagraphStyle *DataStyle() const { return m_dataStyle; }
    TCaptionParagraphStyle *CaptionStyle() const { return m_captionStyle; }
    bool EnableCaptions = true;


private:
    TDataParagraphStyle *m_dataStyle;
    TCaptionParagraphStyle *m_captionStyle;
};

class TExportOptions : public TBaseOptions
{
    Q_OBJECT
    Q_PROPERTY(QStringList AccessFileMRUList READ GetAccessFileMRUList
                   WRITE SetAccessFileMRUList)
    Q_PROPERTY(QStringList ExportDirMRUList READ GetExportDirMRUList WRITE SetExportDirMRUList)
    Q_PROPERTY(QString PathToMySQLDump MEMBER PathToMySQLDump)
    Q_PROPERTY(QString PathToOraExport MEMBER PathToOraExport)
    Q_PROPERTY(TDefaultExcelOptions *DefaultExcelOptions READ DefaultExcelOptions)
    Q_PROPERTY(TDefaultHtmlOptions *DefaultHtmlOptions READ DefaultHtmlOptions)
    Q_PROPERTY(TDefaultOfficeOptions *DefaultOfficeOptions READ DefaultOfficeOptions)
public:
    explicit TExportOptions(QObject *parent = nullptr);
    ~TExportOptions() override;

    const QStringList &GetAccessFileMRUList() const { return m_accessFileMRUList; }
    // Replaces the whole list as given; order, length and duplicates are left to the caller.
    void SetAccessFileMRUList(const QStringList &list) { m_accessFileMRUList = list; }
    const QStringList &GetExportDirMRUList() const { return m_exportDirMRUList; }
    void SetExportDirMRUList(const QStringList &list) { m_exportDirMRUList = list; }
    // Both utility paths start empty.
    QString PathToMySQLDump;
    QString PathToOraExport;
    TDefaultExcelOptions *DefaultExcelOptions() const { return m_excel; }
    TDefaultHtmlOptions *DefaultHtmlOptions() const { return m_html; }
    TDefaultOfficeOptions *DefaultOfficeOptions() const { return m_office; }

private:
    QStringList m_accessFileMRUList;
    QStringList m_exportDirMRUList;
    // Created in the constructor as children of this object, so callers must not delete them.
    TDefaultExcelOptions *m_excel;
    TDefaultHtmlOptions *m_html;
    TDefaultOfficeOptions *m_office;
};
