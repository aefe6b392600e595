#pragma once

// The common page of the document writers whose options are a caption style and a data style
// (HTML, the office formats): "Allow captions", a font, font colour and background colour for
// each, and "Set as Default", which copies the page into the program's default options of the
// format. Control names carry the format's prefix ("cbHtmlAllowCaptions" for HTML).

#include "wizard/ExportOptionsPages.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TFont;
class TcxColorComboBox;
class TSelectFontFrame;

/// One caption-and-data style as the page shows it.
/// Pointers into an options object.
struct TCaptionDataStyle
{
    bool *Captions = nullptr;
    TFont *CaptionFont = nullptr;
    int *CaptionBackground = nullptr;
    TFont *DataFont = nullptr;
    int *DataBackground = nullptr;
};

class TCaptionDataStyleFrame : public TExportOptionsPage
{
    Q_OBJECT
public:
    TCaptionDataStyleFrame(int format, const QString &prefix, QWidget *parent);

    void LoadDefaults(TExportOptions *options) override;

    /// Shows \a style.
    void ShowStyle(const TCaptionDataStyle &style);
    /// Writes the page into \a style: each font's name, size and style, then its colour,
    /// then the background.
    void StoreStyle(TCaptionDataStyle &style) const;
    /// Writes the page into the remembered program options.
    void SaveDefaults();

    QCheckBox *cbAllowCaptions = nullptr;
    TSelectFontFrame *CaptionFontFrame = nullptr;
    QLabel *laCaptionFontColor = nullptr;
    TcxColorComboBox *cbCaptionFontColor = nullptr;
    QLabel *laCaptionBgColor = nullptr;
    TcxColorComboBox *cbCaptionBgColor = nullptr;
    TSelectFontFrame *DataFontFrame = nullptr;
    TcxColorComboBox *cbDataFontColor = nullptr;
    TcxColorComboBox *cbDataBgColor = nullptr;
    QPushButton *buSaveDefault = nullptr;

protected:
    /// The program's default style of the format in \a options.
    virtual TCaptionDataStyle DefaultStyle(TExportOptions &options) const = 0;

private:
    void UpdateCaptionControls();

    TExportOptions *m_options = nullptr;
};

/// The HTML writer's page.
class THtmlExportPropsFrame : public TCaptionDataStyleFrame
{
    Q_OBJECT
public:
    THtmlExportPropsFrame(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

protected:
    TCaptionDataStyle DefaultStyle(TExportOptions &options) const override;
};

/// The page of the office document formats (DOCX, XLSX, ODT, ODS).
class TOfficeExportPropsFrame : public TCaptionDataStyleFrame
{
    Q_OBJECT
public:
    TOfficeExportPropsFrame(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

protected:
    TCaptionDataStyle DefaultStyle(TExportOptions &options) const override;
};

/// Registers the HTML and office pages.
void RegisterCaptionDataStylePages();
