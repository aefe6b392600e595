#pragma once

// The result-file options of a project: delete existing files, add the export date to the
// file names by a template ("{file_name}", "{file_ext}" and date-time letters), with a live
// sample of the dated name of a file "employee" of the current format.

#include "core/ui/BaseFm.h"

#include <QDateTime>

#include <functional>

class QCheckBox;
class QLabel;
class QWidget;
class TMRUEdit;

class TExportFileOptionsFrame : public TBaseFrame
{
    Q_OBJECT
public:
    explicit TExportFileOptionsFrame(QWidget *parent = nullptr);

    /// The date panel shows for every format that writes result files, not for BLOB files.
    void SetExportType(int code);
    int ExportType() const { return m_exportType; }

    bool GetAddExportDate() const;
    void SetAddExportDate(bool value);
    bool GetDeleteExistingFiles() const;
    void SetDeleteExistingFiles(bool value);
    /// The template, trimmed.
    QString GetFilenameTemplate() const;
    void SetFilenameTemplate(const QString &value);

    /// The six templates of the list, in order.
    static const QStringList &Templates();

    /// The moment of the sample (tests set it).
    std::function<QDateTime()> Clock;
    /// Recomputes the sample.
    void UpdateSample();

    QCheckBox *cbDeleteExistingFiles = nullptr;
    QWidget *pnTemplate = nullptr;
    QCheckBox *cbAddExportDate = nullptr;
    QLabel *laFilenameTemplate = nullptr;
    TMRUEdit *cbFilenameTemplate = nullptr;
    QLabel *laSampleCaption = nullptr;
    QLabel *laSample = nullptr;

private:
    void cbAddExportDatePropertiesChange();

    int m_exportType = 2;
};
