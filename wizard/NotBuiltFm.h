#pragma once

// Places of the wizard whose editors are not built yet (the objects, fields, format options,
// value formats and result-file options). Each says so plainly; the wizard keeps a loaded
// project's objects and settings meanwhile, so a project goes through the wizard unchanged.

#include "wizard/ExportOptionsPages.h"

#include <memory>

class QLabel;
class QTreeWidget;
class TDataWriterProperties;
class TExportObjectList;

/// A panel that says which editor is not built yet, with an optional list of what it carries.
class TNotBuiltFrame : public TBaseFrame
{
    Q_OBJECT
public:
    TNotBuiltFrame(const QString &what, QWidget *parent);

    /// Lists the objects \a objects holds (name, kind, file or table).
    void ShowObjects(const TExportObjectList &objects);
    /// Lists "name: value" lines.
    void ShowValues(const QStringList &lines);

    QLabel *laNotBuilt = nullptr;
    QTreeWidget *tlCarried = nullptr;
};

/// The options page of a format without its own page: the writer options and the result
/// file of a loaded project of this format go back into the project unchanged; a new project
/// gets the format's defaults.
class TNotBuiltOptionsPage : public TExportOptionsPage
{
    Q_OBJECT
public:
    TNotBuiltOptionsPage(int format, QWidget *parent);
    ~TNotBuiltOptionsPage() override;

    void LoadFromProject(const TProjectInfo &project) override;
    void SaveToProject(TProjectInfo &project) override;
    void SetDefaultFileName(const QString &fileName) override;

    TNotBuiltFrame *Frame = nullptr;

private:
    void ShowCarried();

    std::unique_ptr<TDataWriterProperties> m_options;
    QString m_exportFile;
    QString m_defaultFile;
    bool m_useSingleFile = false;
    bool m_loaded = false;
};
