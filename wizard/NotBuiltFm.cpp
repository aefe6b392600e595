/*
 * Shows read-only what a loaded project holds for a part of the wizard that has no editor yet, and
 * carries those settings through to saving. TNotBuiltFrame is the display, a message above a list
 * that is filled either with export objects or with name and value pairs. TNotBuiltOptionsPage
 * wraps it for one output format: LoadFromProject copies the settings into the page, ShowCarried
 * lists them and SaveToProject writes them back. Whether a project has been loaded decides if the
 * carried values or the default file name apply.
 */
#include "wizard/NotBuiltFm.h"

#include "core/project/ExportCommon.h"
#include "core/project/ProjectClasses.h"
#include "core/system/NamedTexts.h"
#include "core/writers/CoreDataWriter.h"
#include "core/writers/WriterRegistry.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

TNotBuiltFrame::TNotBuiltFrame(const QString &what, QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("NotBuiltFrame"));
    laNotBuilt = new QLabel(FormatNamedText(QStringLiteral("sNotBuiltYet"),
                                            QStringLiteral("%s: not built yet. A loaded "
                                                           "project keeps its settings here "
                                                           "unchanged."),
                                            {what}),
                            this);
    laNotBuilt->setObjectName(QStringLiteral("laNotBuilt"));
    laNotBuilt->setWordWrap(true);
    tlCarried = new QTreeWidget(this);
    tlCarried->setObjectName(QStringLiteral("tlCarried"));
    tlCarried->setRootIsDecorated(false);
    tlCarried->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Stays hidden until ShowObjects or ShowValues has at least one row for it.
    tlCarried->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(laNotBuilt);
    layout->addWidget(tlCarried, 1);
    layout->addStretch(0);
}

void TNotBuiltFrame::ShowObjects(const TExportObjectList &objects)
{
    // Both Show methods empty the list and set their own columns, so the later call replaces what
    // the earlier one showed.
    tlCarried->clear();
    tlCarried->setColumnCount(3);
    tlCarried->setHeaderLabels({GetNamedText(QStringLiteral("sColObject"),
                                             QStringLiteral("Object")),
                                GetNamedText(QStringLiteral("sColKind"), QStringLiteral("Kind")),
                                GetNamedText(QStringLiteral("sColTarget"),
                                             QStringLiteral("File or table"))});
    static const char *const kinds[] = {"table", "view", "query"};
    for (int i = 0; i < objects.Count(); ++i) {
        const TExportedObjectInfo *o = objects.GetItem(i);
        // The file name wins when an object has both; the table name fills in for an empty one.
        const QString target = !o->FileName.isEmpty() ? o->FileName : o->DestTableName;
        // The type is clamped to the three names, so a value of 5 shows as "query" rather than
        // reading past the array. The tree passed as parent owns the item.
        new QTreeWidgetItem(tlCarried, {o->TableName,
                                        QString::fromLatin1(kinds[qBound(0, int(o->ObjType), 2)]),
                                        target});
    }
    tlCarried->header()->resizeSections(QHeaderView::ResizeToContents);
    tlCarried->setVisible(objects.Count() > 0);
}

void TNotBuiltFrame::ShowValues(const QStringList &lines)
{
    tlCarried->clear();
    tlCarried->setColumnCount(2);
    tlCarried->setHeaderLabels({GetNamedText(QStringLiteral("sColSetting"),
                                             QStringLiteral("Setting")),
                                GetNamedText(QStringLiteral("sColValue"),
                                             QStringLiteral("Value"))});
    // Splits at the first "=", so "ExportFile=a=b.txt" gives "ExportFile" and "a=b.txt". A line
    // without one gets an empty value.
    for (const QString &line : lines)
        new QTreeWidgetItem(tlCarried, {line.section(QLatin1Char('='), 0, 0),
                                        line.section(QLatin1Char('='), 1)});
    tlCarried->header()->resizeSections(QHeaderView::ResizeToContents);
    tlCarried->setVisible(!lines.isEmpty());
}

// ---- TNotBuiltOptionsPage ----

TNotBuiltOptionsPage::TNotBuiltOptionsPage(int format, QWidget *parent)
    : TExportOptionsPage(format, parent)
{
    setObjectName(QStringLiteral("NotBuiltOptionsPage"));
    Frame = new TNotBuiltFrame(FormatNamedText(QStringLiteral("sOutputFormatOptions"),
                                               QStringLiteral("%s Options"),
                                               {GetExportTypeName(format)}),
                               this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Frame);
}

TNotBuiltOptionsPage::~TNotBuiltOptionsPage() = default;

void TNotBuiltOptionsPage::LoadFromProject(const TProjectInfo &project)
{
    // Drops the options of an earlier load first. They stay null when the project has none or is
    // of another export type, and SaveToProject then leaves the project's options alone.
    m_options.reset();
    if (project.ExportOptions()
        && project.GetExportTypeCode() == Format()) {
        m_options.reset(CreateExportOptions(Format()));
        // The page keeps its own copy, so it does not depend on the project object after loading.
        if (m_options)
            m_options->Assign(project.ExportOptions());
    }
    m_exportFile = project.ExportFile;
    m_useSingleFile = project.UseSingleExportFile;
    m_loaded = true;
    ShowCarried();
}

// After a load the carried file name and single-file flag go back as they came. Without a load, a
// format with a single file gets the default name plus its extension, and otherwise the file
// settings stay untouched.
void TNotBuiltOptionsPage::SaveToProject(TProjectInfo &project)
{
    if (m_options && project.ExportOptions())
        project.ExportOptions()->Assign(m_options.get());
    if (m_loaded) {
        project.ExportFile = m_exportFile;
        project.UseSingleExportFile = m_useSingleFile;
    } else if (ExportTypeHasSingleFile(Format()) && !m_defaultFile.isEmpty()) {
        project.ExportFile = m_defaultFile + GetExportTypeExt(Format());
    }
}

void TNotBuiltOptionsPage::SetDefaultFileName(const QString &fileName)
{
    // Takes effect while no project has been loaded; afterwards the carried file name is used
    // instead.
    m_defaultFile = fileName;
    ShowCarried();
}

// Follows the same cases as SaveToProject, so the list shows what saving would write. A change to
// one of them belongs in the other too.
void TNotBuiltOptionsPage::ShowCarried()
{
    QStringList lines;
    if (m_loaded) {
        if (!m_exportFile.isEmpty())
            lines << QStringLiteral("ExportFile=") + m_exportFile;
        lines << QStringLiteral("UseSingleExportFile=")
                     + (m_useSingleFile ? QStringLiteral("True") : QStringLiteral("False"));
        // The options appear as a single line with the format's name; their individual settings
        // are not listed.
        if (m_options)
            lines << QStringLiteral("ExportOptions=")
                         + FormatNamedText(QStringLiteral("sOutputFormatOptions"),
                                           QStringLiteral("%s Options"),
                                           {GetExportTypeName(Format())});
    } else if (ExportTypeHasSingleFile(Format()) && !m_defaultFile.isEmpty()) {
        lines << QStringLiteral("ExportFile=") + m_defaultFile + GetExportTypeExt(Format());
    }
    Frame->ShowValues(lines);
}
