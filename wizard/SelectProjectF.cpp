/*
 * Builds a modal box with a list above and a read-only preview below. A change of the focused row
 * runs UpdateDescription, which loads that project into a temporary object and has the factory's
 * descriptor write its summary back through AddHeader and AddLine. ShowSelectProject drives the
 * whole sequence: it fills the list, runs the dialog and turns the focused row into either a file
 * name or the browse flag. Row 0 is reserved for the browse entry, and result code 1 means
 * accepted throughout.
 */
#include "wizard/SelectProjectF.h"

#include "core/project/BaseProject.h"
#include "core/system/NamedTexts.h"
#include "wizard/model/BaseAppClassFactory.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

// The factory is kept by reference, so it must outlive the dialog. The browse caption is fetched
// once, so the row's text and the later comparison in ShowSelectProject use the same string.
TfmSelectProject::TfmSelectProject(const TBaseAppClassFactory &factory, QWidget *parent)
    : TfmBaseDialog(parent), m_factory(factory),
      m_moreFilesText(GetNamedText(QStringLiteral("sMoreFiles"), QStringLiteral("More Files...")))
{
    setObjectName(QStringLiteral("fmSelectProject"));
    setWindowTitle(GetNamedText(QStringLiteral("sSelectProjectCaption"),
                                QStringLiteral("Open an existing Project file")));
    setSizeGripEnabled(true);
    auto *splitter = new QSplitter(Qt::Vertical, paDialog());
    auto *upper = new QWidget(splitter);
    tlRecentProjects = new QTreeWidget(upper);
    tlRecentProjects->setObjectName(QStringLiteral("tlRecentProjects"));
    tlRecentProjects->setHeaderHidden(true);
    tlRecentProjects->setRootIsDecorated(false);
    tlRecentProjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tlRecentProjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *laRecent = new QLabel(GetNamedText(QStringLiteral("sRecentProjectFiles"),
                                             QStringLiteral("&Recent Project files")), upper);
    laRecent->setBuddy(tlRecentProjects);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(laRecent);
    upperLayout->addWidget(tlRecentProjects);
    auto *lower = new QWidget(splitter);
    reProjectDescription = new QTextEdit(lower);
    reProjectDescription->setObjectName(QStringLiteral("reProjectDescription"));
    reProjectDescription->setReadOnly(true);
    reProjectDescription->setLineWrapMode(QTextEdit::NoWrap);
    QPalette palette = reProjectDescription->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    reProjectDescription->setPalette(palette);
    auto *laSummary = new QLabel(GetNamedText(QStringLiteral("sProjectSummaryLabel"),
                                              QStringLiteral("Project &Summary")), lower);
    laSummary->setBuddy(reProjectDescription);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(laSummary);
    lowerLayout->addWidget(reProjectDescription);
    cbDontShowAgain = new QCheckBox(GetNamedText(QStringLiteral("sDontShowDialogAgain"),
                                                 QStringLiteral("Don't show this dialog again")),
                                    paDialog());
    cbDontShowAgain->setObjectName(QStringLiteral("cbDontShowAgain"));
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(splitter, 1);
    layout->addWidget(cbDontShowAgain);
    // Keyboard and mouse moves both end up here, so the preview follows the focus without separate
    // handlers.
    connect(tlRecentProjects, &QTreeWidget::currentItemChanged, this,
            [this] { UpdateDescription(); });
    connect(tlRecentProjects, &QTreeWidget::itemDoubleClicked, this, [this] { done(1); });
    // Lets eventFilter see the key presses of the list before the list handles them itself.
    tlRecentProjects->installEventFilter(this);
    resize(520, 420);
}

// Return or Enter on a focused row accepts the dialog, like a double-click. The event is then
// consumed so that nothing else acts on the same key; without a focused row it takes the base
// class's path.
bool TfmSelectProject::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tlRecentProjects && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tlRecentProjects->currentItem()) {
            done(1);
            return true;
        }
    }
    return TfmBaseDialog::eventFilter(watched, event);
}

void TfmSelectProject::alDialogUpdate()
{
    aOK()->setEnabled(tlRecentProjects->currentItem() != nullptr);
}

void TfmSelectProject::SetRecentProjects(const QStringList &recentProjects)
{
    tlRecentProjects->clear();
    // Has to be added before the files, because UpdateDescription recognises this entry by its
    // position, not its text.
    new QTreeWidgetItem(tlRecentProjects, {m_moreFilesText});
    for (const QString &file : recentProjects)
        new QTreeWidgetItem(tlRecentProjects, {file});
    // Row 0 exists even when the list of recent projects is empty, so there is a focused row from
    // the start and OK can be enabled.
    tlRecentProjects->setCurrentItem(tlRecentProjects->topLevelItem(0));
    UpdateDescription();
    alDialogUpdate();
}

void TfmSelectProject::UpdateDescription()
{
    // Cleared before the row is checked, so losing the focused row leaves the pane empty instead
    // of showing the previous summary.
    reProjectDescription->clear();
    const QTreeWidgetItem *row = tlRecentProjects->currentItem();
    if (!row)
        return;
    if (row == tlRecentProjects->topLevelItem(0)) {
        reProjectDescription->append(GetNamedText(QStringLiteral("sBrowseFileDesc"),
                                                  QStringLiteral("Browse for existing Project "
                                                                 "files")));
        return;
    }
    try {
        // Each preview gets its own project object, destroyed on leaving the try block, also when
        // loading throws.
        const std::unique_ptr<TBaseProject> project = m_factory.CreateProject();
        project->LoadFromFile(row->text(0));
        m_factory.CreateProjectDescriptor()->Describe(project.get(), *this);
    } catch (const Exception &e) {
        // A file that can't be loaded shows its error in the pane; the exception stays inside this
        // slot and the user can move on to another row.
        ShowLoadError(e.Message());
    } catch (const std::exception &e) {
        ShowLoadError(QString::fromLocal8Bit(e.what()));
    }
    // Puts the cursor at the top, so a long summary is read from its beginning.
    reProjectDescription->moveCursor(QTextCursor::Start);
}

void TfmSelectProject::ShowLoadError(const QString &text)
{
    // Describe may have written part of the summary before it threw; that part is dropped so the
    // error stands alone.
    reProjectDescription->clear();
    reProjectDescription->setFontWeight(QFont::Normal);
    reProjectDescription->setTextColor(Qt::red);
    reProjectDescription->append(text);
}

void TfmSelectProject::AddHeader(const QString &text)
{
    // Separates sections with an empty paragraph: the first header on an empty document gets none,
    // a second one gets one above it.
    if (!reProjectDescription->document()->isEmpty())
        reProjectDescription->append(QString());
    // append() writes with the current character format, so colour and weight are set before the
    // text and put back after it, or they would carry over to what follows.
    const QColor color = reProjectDescription->textColor();
    reProjectDescription->setTextColor(palette().color(QPalette::WindowText));
    reProjectDescription->setFontWeight(QFont::Bold);
    reProjectDescription->append(text);
    reProjectDescription->setFontWeight(QFont::Normal);
    reProjectDescription->setTextColor(color);
}

void TfmSelectProject::AddLine(const QString &text)
{
    reProjectDescription->setTextColor(palette().color(QPalette::WindowText));
    reProjectDescription->setFontWeight(QFont::Normal);
    reProjectDescription->append(QStringLiteral("    ") + text);
}

bool ShowSelectProject(const TBaseAppClassFactory &factory, const QStringList &recentProjects,
                       QString &fileName, bool &browse, bool &dontShowAgain)
{
    fileName.clear();
    TfmSelectProject form(factory);
    form.SetRecentProjects(recentProjects);
    browse = false;
    // Matches the done(1) of the double-click and Enter handlers; any other result leaves fileName
    // empty and browse false.
    const bool ok = form.exec() == 1;
    if (ok) {
        const QTreeWidgetItem *row = form.tlRecentProjects->currentItem();
        if (row && row->text(0) == form.MoreFilesText())
            browse = true;
        else if (row)
            fileName = row->text(0);
    }
    dontShowAgain = form.cbDontShowAgain->isChecked();
    return ok;
}
