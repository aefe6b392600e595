#pragma once

// The box that lists the recent projects with a summary preview before one is opened; its
// first row "More Files..." asks for the open-file dialog instead.

#include "core/ui/BaseDialogF.h"
#include "wizard/model/BaseProjectDescriptor.h"

class QCheckBox;
class QTextEdit;
class QTreeWidget;
class TBaseAppClassFactory;

class TfmSelectProject : public TfmBaseDialog, public IProjectSummaryWriter
{
    Q_OBJECT
public:
    TfmSelectProject(const TBaseAppClassFactory &factory, QWidget *parent = nullptr);

    /// Lists "More Files..." and \a recentProjects (most recent first) and focuses the first.
    void SetRecentProjects(const QStringList &recentProjects);
    /// Shows the summary of the focused row.
    void UpdateDescription();
    QString MoreFilesText() const { return m_moreFilesText; }

    void AddHeader(const QString &text) override;
    void AddLine(const QString &text) override;

    QTreeWidget *tlRecentProjects = nullptr;
    QTextEdit *reProjectDescription = nullptr;
    QCheckBox *cbDontShowAgain = nullptr;

protected:
    void alDialogUpdate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowLoadError(const QString &text);

    const TBaseAppClassFactory &m_factory;
    QString m_moreFilesText;
};

/// Shows the recent projects. True on OK: then \a browse is set ("More Files...") or
/// \a fileName holds the chosen project. \a dontShowAgain is returned either way.
bool ShowSelectProject(const TBaseAppClassFactory &factory, const QStringList &recentProjects,
                       QString &fileName, bool &browse, bool &dontShowAgain);
