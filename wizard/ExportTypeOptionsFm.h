#pragma once

// The option pages of the formats whose options fit on one page of their own: CSV, fixed-width
// text, XML, Access, DBF, BLOB files, RTF and the MySQL dump utility. Each page reads the
// project's writer options into its controls and writes them back; the XML, Access and dump
// pages also edit the project's single result file. A new page shows what a new project
// stores.

#include "wizard/ExportOptionsPages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class TcxColorComboBox;
class TcxFilenameEdit;
class TSelectFontFrame;

/// Registers the pages of this unit.
void RegisterExportTypeOptionsPages();

// ---- Delimiters ----

/// The stored column delimiter of a typed or chosen text: "," ";" "|" "TAB" "SPACE" (after
/// trimming) give their character, any other text is stored as typed.
QString ColumnDelimiterFromText(const QString &text);
/// The shown text of a stored column delimiter.
QString ColumnDelimiterToText(const QString &delimiter);
/// "{CR}{LF}", "{CR}", "{LF}": the row delimiter list, and its stored values.
const QStringList &RowDelimiterTexts();
const QStringList &RowDelimiterValues();

/// The message of a missing result file, shown when Next is pressed.
QString ExportFileIsEmptyText();
/// Warns that the result file is empty and moves the focus to \a edit.
bool RefuseEmptyExportFile(QWidget *edit);

// ---- Pages ----

class TCsvOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TCsvOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

    QComboBox *cbCSVFieldDelimiter = nullptr;
    QComboBox *cbCSVLineDelimiter = nullptr;
    QComboBox *cbCSVQuoteChar = nullptr;
    QCheckBox *cbCSVExportColumnNames = nullptr;
};

class TTextOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TTextOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

    QComboBox *cbTextRowDelimiter = nullptr;
    QCheckBox *cbTextExportColumnNames = nullptr;
};

class TXmlOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TXmlOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    bool ValidateOptions() override;
    void SetDefaultFileName(const QString &fileName) override;

    QCheckBox *cbUseOneXmlFile = nullptr;
    QLabel *laXMLFileName = nullptr;
    TcxFilenameEdit *edXMLFileName = nullptr;
    QCheckBox *cbXmlCreateXsdFile = nullptr;
    QCheckBox *cbXMLAddEncodingStr = nullptr;
    QLabel *laXMLEncoding = nullptr;
    QComboBox *cbXMLEncoding = nullptr;

private:
    void UpdateControls();
};

class TAccessOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TAccessOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    bool ValidateOptions() override;
    void SetDefaultFileName(const QString &fileName) override;

    TcxFilenameEdit *edAccessFileName = nullptr;
};

class TDbfOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TDbfOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

    QComboBox *cbDBFVersion = nullptr;
    QComboBox *cbDBFCharSet = nullptr;
};

class TBlobOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TBlobOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

    QCheckBox *cbExtractPicturesFromOleObjects = nullptr;
    QCheckBox *cbBlobSkipNulls = nullptr;
};

class TRtfOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TRtfOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;

    QCheckBox *cbRtfEnableCaptions = nullptr;
    TSelectFontFrame *RtfCaptionFontFrame = nullptr;
    QLabel *laRtfCaptionFontColor = nullptr;
    TcxColorComboBox *ccbRtfCaptionFontColor = nullptr;
    QLabel *laRtfCaptionBackgroundColor = nullptr;
    TcxColorComboBox *ccbRtfCaptionBackgroundColor = nullptr;
    TSelectFontFrame *RtfFontFrame = nullptr;
    TcxColorComboBox *ccbRtfFontColor = nullptr;
    TcxColorComboBox *ccbRtfBackgroundColor = nullptr;
    QComboBox *cbRtfPageSize = nullptr;
    QComboBox *cbRtfPageOrientation = nullptr;
    QSpinBox *seRtfTopMargin = nullptr;
    QSpinBox *seRtfLeftMargin = nullptr;
    QSpinBox *seRtfBottomMargin = nullptr;
    QSpinBox *seRtfRightMargin = nullptr;
    QCheckBox *cbRtfAutofitColumns = nullptr;

private:
    void cbRtfEnableCaptionsPropertiesChange();
};

class TMySQLDumpOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TMySQLDumpOptionsPage(int format, QWidget *parent);
    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    bool ValidateOptions() override;
    void SetDefaultFileName(const QString &fileName) override;

    /// Replaces the character sets by \a names, sorted, after "(Default)", which is chosen.
    void SetMySQLDumpCharsets(const QStringList &names);

    TcxFilenameEdit *edMySQLDumpFileName = nullptr;
    QComboBox *cbMySQLDumpCharacterSet = nullptr;
    QCheckBox *cbDontQuoteNames = nullptr;
    QCheckBox *cbExtractXML = nullptr;
    QButtonGroup *rbMySQLDumpExportType = nullptr;
    QCheckBox *cbDumpStored = nullptr;
    QCheckBox *cbExtractTriggers = nullptr;
    QGroupBox *gbDataOptions = nullptr;
    QCheckBox *cbDisableKeys = nullptr;
    QCheckBox *cbOrderByPk = nullptr;
    QCheckBox *cbHexBlob = nullptr;

private:
    void rbExportTypePropertiesChange();
};
