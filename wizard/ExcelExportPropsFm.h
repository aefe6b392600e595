#pragma once

// The page of the XLS workbook writer: cell and caption fonts, captions, and the number
// format of each kind of value (a built-in format from the list or any typed text), with
// "Set as Default" into the program's default workbook options.

#include "wizard/ExportOptionsPages.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TExcelDataFormats;
class TExcelFont;
class TSelectFontFrame;

class TExcelExportProps : public TExportOptionsPage
{
    Q_OBJECT
public:
    TExcelExportProps(int format, QWidget *parent);

    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    void LoadDefaults(TExportOptions *options) override;
    /// Writes the page into the remembered program options.
    void SaveDefaults();

    TSelectFontFrame *ExcelFontFrame = nullptr;
    QCheckBox *cbExcelExportCaptions = nullptr;
    TSelectFontFrame *ExcelCaptionFontFrame = nullptr;
    QComboBox *cbIntegerFormat = nullptr;
    QComboBox *cbFloatFormat = nullptr;
    QComboBox *cbCurrencyFormat = nullptr;
    QComboBox *cbDateFormat = nullptr;
    QComboBox *cbTimeFormat = nullptr;
    QComboBox *cbDateTimeFormat = nullptr;
    QPushButton *buSaveDefaults = nullptr;

private:
    void Show(const TExcelFont &font, bool captions, const TExcelFont &captionFont,
              const TExcelDataFormats &formats);
    void Store(TExcelFont &font, bool &captions, TExcelFont &captionFont,
               TExcelDataFormats &formats) const;
    void UpdateCaptionControls();

    TExportOptions *m_options = nullptr;
};

/// Registers the workbook page.
void RegisterExcelExportPropsPage();
