/*
 * Builds the query builder's dialogs for adding objects, editing links, editing data sources and
 * entering procedure parameters, and hands them out through a factory. The add-object dialog is
 * kept in a map, one per query builder, and reused; the others live on the stack for a single
 * call. In the add-object dialog the options decide the tabs, the metadata container fills the
 * filter entries and then the lists, and adding reads the object pointers back from the list
 * items. The two property forms copy values from the edited object into widgets and back. For a
 * link, validation leaves a parsed expression that saving then passes to the link, so validation
 * has to come first.
 */
#include "querybuilder/ui/ztQBDialogs.h"

#include "core/system/CoreExceptions.h"
#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBModel.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQBUnions.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztFromClause.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBWorkArea.h"
#include "querybuilder/ui/ztQueryBuilderWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace Qb {

using namespace FormParts;

namespace {

/// The name parts of an object: database parts, schema, name.
QStringList NameParts(const TztMetadataObject *object)
{
    // Absent parts are left out, not kept as blanks: database "Sales", schema "dbo", object
    // "Orders" gives three parts, while the same object without a database gives only "dbo" and
    // "Orders". The outermost part comes first, which is what lets PassesFilter treat a filter
    // entry as a prefix.
    QStringList parts;
    if (TSQLQualifiedName *db = object->DatabaseName())
        for (int i = 0; i < db->GetCount(); ++i)
            parts << static_cast<TastToken *>(db->GetItem(i))->Text();
    if (!object->GetSchemaNameStr().isEmpty())
        parts << object->GetSchemaNameStr();
    parts << object->GetObjectNameStr();
    return parts;
}

// Maps a query builder to its dialog, created on first use. The map only finds forms and does not
// delete them; FreeAddObjectForm takes an entry out when its query builder is destroyed, so a
// later one at the same address does not get the old form.
std::map<TztQueryBuilder *, TztAddObjectForm *> &AddObjectForms()
{
    static std::map<TztQueryBuilder *, TztAddObjectForm *> forms;
    return forms;
}

// Entry point stored in TztLinkPropsForm::Class. An object that is not a link gives false with no
// window shown. The form is a local, so no pointer to it may be kept after the return.
bool ExecuteLinkProps(TztObject *object, TztBaseSQLContext *context, bool centred, int left,
                      int top)
{
    auto *link = dynamic_cast<TztLink *>(object);
    if (!link)
        return false;
    TztLinkPropsForm form(DialogParent(link->QueryBuilder()));
    Place(&form, centred, left, top);
    return form.Execute(object, context);
}

// Counterpart of ExecuteLinkProps for data sources, with the same false result for an object of
// another type.
bool ExecuteDatasourceProps(TztObject *object, TztBaseSQLContext *context, bool centred,
                            int left, int top)
{
    auto *ds = dynamic_cast<TztDatasource *>(object);
    if (!ds)
        return false;
    TztDatasourcePropsForm form(DialogParent(ds->QueryBuilder()));
    Place(&form, centred, left, top);
    return form.Execute(object, context);
}

} // namespace

// ---- add object -------------------------------------------------------------------------------

TztAddObjectForm::TztAddObjectForm(TztQueryBuilder *queryBuilder, QWidget *parent)
    : QDialog(parent), m_queryBuilder(queryBuilder), m_alive(queryBuilder)
{
    // Every option change re-applies to the open dialog at once.
    queryBuilder->AddObjectFormOptions()->AddUpdateHandler(
        MakeMethod<TztAddObjectForm, &TztAddObjectForm::OptionsChanged>(this));
    setObjectName(QStringLiteral("TztAddObjectForm"));
    setWindowTitle(QStringLiteral("Add new object"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    QWidget *top = Panel(this, "pTop");
    auto *topLayout = new QVBoxLayout(top);
    QLabel *instruction = Label(top, "lInstruction",
                                QStringLiteral("Select an object and press the \"Add Object\" "
                                               "button to add new object to the query"));
    instruction->setWordWrap(true);
    topLayout->addWidget(instruction);
    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(
        Label(top, "lFilterBySchema", QStringLiteral("Filter objects by Schema name:")));
    m_schemas = new QComboBox(top);
    m_schemas->setObjectName(QStringLiteral("cbSchemas"));
    filterRow->addWidget(m_schemas, 1);
    topLayout->addLayout(filterRow);
    layout->addWidget(top);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcObjects"));
    // The index k means the same kind everywhere in this class: 0 tables, 1 views, 2 procedures, 3
    // synonyms. The page and list arrays, the visibility flags, the type tests in FillLists and
    // the kind in AddSelected all depend on this order, so a new kind has to be added to each of
    // them.
    const char *pageNames[] = {"tsTables", "tsViews", "tsProcedures", "tsSynonyms"};
    const char *listNames[] = {"lTables", "lViews", "lProcedures", "lSynonyms"};
    for (int k = 0; k < 4; ++k) {
        // Pages start without a parent because ApplyOptions decides which of them become tabs;
        // adding a page to the tab widget gives it its parent.
        m_pageWidgets[k] = Panel(nullptr, pageNames[k]);
        auto *pageLayout = new QVBoxLayout(m_pageWidgets[k]);
        m_lists[k] = new QListWidget(m_pageWidgets[k]);
        m_lists[k]->setObjectName(QString::fromLatin1(listNames[k]));
        // Several tables or views can be added in one go, but only one procedure or synonym at a
        // time.
        m_lists[k]->setSelectionMode(k < 2 ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
        pageLayout->addWidget(m_lists[k]);
        connect(m_lists[k], &QListWidget::itemSelectionChanged, this,
                [this] { UpdateAddButton(); });
        // A double click takes the same path as the button and so works on the selected rows, not
        // on the item the signal passes.
        connect(m_lists[k], &QListWidget::itemDoubleClicked, this, [this] { AddSelected(); });
    }
    layout->addWidget(m_pages, 1);
    QWidget *bottom = Panel(this, "pBottom");
    auto *bottomLayout = new QHBoxLayout(bottom);
    m_add = Button(bottom, "bAdd", QStringLiteral("&Add Object"));
    m_add->setEnabled(false);
    m_add->setMinimumWidth(120);
    QPushButton *close = Button(bottom, "bClose", QStringLiteral("Close"));
    close->setDefault(true);
    bottomLayout->addWidget(m_add);
    bottomLayout->addStretch();
    bottomLayout->addWidget(close);
    layout->addWidget(bottom);
    connect(m_add, &QPushButton::clicked, this, [this] { AddSelected(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { UpdateAddButton(); });
    // FillSchemas clears and refills the combo box, which changes its index along the way. Without
    // the m_filling test the lists would be rebuilt from half-filled entries.
    connect(m_schemas, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            FillLists();
    });

    // The paths below follow the object names given to the widgets above, so a renamed widget
    // needs its path changed too.
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = QStringList{
        "Caption", "pcObjects.tsTables.Caption", "pcObjects.tsTables.cbAddFK.Caption",
        "pcObjects.tsViews.Caption", "pcObjects.tsProcedures.Caption",
        "pcObjects.tsSynonyms.Caption", "pTop.lInstruction.Caption",
        "pTop.lFilterBySchema.Caption", "pBottom.bAdd.Caption", "pBottom.bClose.Caption"};
    ApplyOptions();
    m_localizer->Loaded();
    m_pages->setCurrentIndex(0);
    // Only a starting size: ShowDialog calls ApplyOptions, which resizes to the stored options.
    // The lists are also still empty here and are filled by ShowDialog.
    resize(422, 396);
}

TztAddObjectForm::~TztAddObjectForm()
{
    // The form can outlive its query builder, because FreeAddObjectForm runs on the builder's
    // destroyed signal and deletes the form later. While the builder lives, the handler must be
    // removed, or the options would call into a deleted form.
    if (m_alive)
        m_alive->AddObjectFormOptions()->RemoveUpdateHandler(
            MakeMethod<TztAddObjectForm, &TztAddObjectForm::OptionsChanged>(this));
}

void TztAddObjectForm::OptionsChanged(TztObject *)
{
    // The dialog's own size written back when it hides changes nothing on screen.
    if (m_saving || !isVisible())
        return;
    // A hidden dialog can skip the change because ShowDialog runs these same three steps before it
    // appears.
    ApplyOptions();
    FillSchemas();
    FillLists();
}


// Reads back the address that FillLists stores under Qt::UserRole. The item does not own the
// object, so the result is good only while that metadata object exists. A null item gives nullptr.
TztMetadataObject *TztAddObjectForm::ObjectOf(const QListWidgetItem *item)
{
    return item ? reinterpret_cast<TztMetadataObject *>(item->data(Qt::UserRole).value<quintptr>())
                : nullptr;
}

void TztAddObjectForm::ApplyOptions()
{
    TztAddObjectFormOptions *options = m_queryBuilder->AddObjectFormOptions();
    const bool visible[] = {options->TablesVisible(), options->ViewsVisible(),
                            options->ProceduresVisible(), options->SynonymsVisible()};
    const char *captions[] = {"Tables", "Views", "Procedures", "Synonyms"};
    const QWidget *current = m_pages->currentWidget();
    // Removing a tab does not delete its page, so the pages can be put back in fixed order with
    // the hidden kinds left out. The tab widget may report a changed page meanwhile, which is why
    // UpdateAddButton has to cope with having no current page.
    while (m_pages->count() > 0)
        m_pages->removeTab(0);
    for (int k = 0; k < 4; ++k)
        if (visible[k])
            m_pages->addTab(m_pageWidgets[k], QString::fromLatin1(captions[k]));
    // Keeps the user on the same page if it still has a tab; otherwise the tab widget's own choice
    // stands.
    if (current && m_pages->indexOf(const_cast<QWidget *>(current)) >= 0)
        m_pages->setCurrentWidget(const_cast<QWidget *>(current));
    TztAddObjectSizeConstraints *limits = options->Constraints();
    setMinimumSize(limits->MinWidth(), limits->MinHeight());
    // A stored size below the limit is raised to it: a stored width of 200 with a minimum of 300
    // gives 300.
    resize(qMax(options->Width(), limits->MinWidth()), qMax(options->Height(), limits->MinHeight()));
}

void TztAddObjectForm::FillSchemas()
{
    m_filling = true;
    // Row 0 of the combo box is "(All objects)", so row n stands for m_entries[n - 1]. The choice
    // is remembered by its name parts, not its row, since rebuilding and sorting can move it.
    const int selected = m_schemas->currentIndex();
    QStringList keep;
    if (selected > 0 && selected - 1 < int(m_entries.size()))
        keep = m_entries[size_t(selected - 1)];
    m_entries.clear();
    TztMetadataContainer *container = m_queryBuilder->MetadataContainer();
    // Takes an entry once, ignoring case, and the first spelling met is the one shown. An empty
    // entry, as from an object without a database, is dropped.
    auto add = [this](const QStringList &entry) {
        if (entry.isEmpty())
            return;
        for (const QStringList &e : m_entries)
            if (e.join('.').compare(entry.join('.'), Qt::CaseInsensitive) == 0)
                return;
        m_entries.push_back(entry);
    };
    for (int i = 0; i < container->GetObjectCount(); ++i) {
        TztMetadataObject *object = container->GetObject(i);
        QStringList database;
        if (TSQLQualifiedName *db = object->DatabaseName())
            for (int p = 0; p < db->GetCount(); ++p)
                database << static_cast<TastToken *>(db->GetItem(p))->Text();
        // The database is an entry of its own besides database plus schema: an object in "Sales"
        // and "dbo" adds "Sales" and "Sales.dbo". With no database only "dbo" is added.
        add(database);
        if (!object->GetSchemaNameStr().isEmpty())
            add(database + QStringList{object->GetSchemaNameStr()});
    }
    // Shorter names first, then by text.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const QStringList &a, const QStringList &b) {
                         if (a.size() != b.size())
                             return a.size() < b.size();
                         return a.join('.').compare(b.join('.'), Qt::CaseInsensitive) < 0;
                     });
    m_schemas->clear();
    m_schemas->addItem(QBText(QStringLiteral("ztQBAllObjects"), QStringLiteral("(All objects)")));
    // If the remembered entry no longer exists, the choice falls back to row 0, which shows
    // everything.
    int reselect = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_schemas->addItem(m_entries[i].join('.'));
        if (!keep.isEmpty() && m_entries[i] == keep)
            reselect = int(i) + 1;
    }
    // With nothing but "(All objects)" there is no choice to make, so the box is disabled.
    m_schemas->setEnabled(m_schemas->count() >= 2 && !m_schemas->itemText(1).isEmpty());
    // Still under m_filling, so this does not refresh the lists. Callers have to run FillLists
    // afterwards.
    m_schemas->setCurrentIndex(reselect);
    m_filling = false;
}

// Accepts an object when the chosen entry is a leading part of its name, ignoring case, and
// returns the rest in relative. For "Sales.dbo.Orders" the entry "Sales" leaves "dbo.Orders" and
// "Sales.dbo" leaves "Orders". With no entry chosen, relative is the full name. After a false
// result relative must not be used.
bool TztAddObjectForm::PassesFilter(TztMetadataObject *object, QStringList &relative) const
{
    relative = NameParts(object);
    const int selected = m_schemas->currentIndex();
    if (selected <= 0 || selected - 1 >= int(m_entries.size()))
        return true;
    const QStringList &entry = m_entries[size_t(selected - 1)];
    // At least one part has to remain after the prefix, since that is the object's own name. This
    // also keeps the loop below within the bounds of relative.
    if (relative.size() <= entry.size())
        return false;
    for (int i = 0; i < entry.size(); ++i)
        if (relative[i].compare(entry[i], Qt::CaseInsensitive) != 0)
            return false;
    relative = relative.mid(entry.size());
    return true;
}

void TztAddObjectForm::FillLists()
{
    TztMetadataContainer *container = m_queryBuilder->MetadataContainer();
    TztMetadataTreeOptions *tree = m_queryBuilder->TreeOptionsMetadata();
    TztBaseSQLContext *c = m_queryBuilder->SQLContext();
    std::vector<TztMetadataObject *> objects;
    for (int i = 0; i < container->GetObjectCount(); ++i)
        objects.push_back(container->GetObject(i));
    // Sorting type 0 keeps the container's order; any other value sorts by name. The sort is
    // stable, so names differing only in case keep their order.
    if (tree->SortingType() != 0)
        std::stable_sort(objects.begin(), objects.end(), [](auto *a, auto *b) {
            return QString::compare(a->GetNameStr(), b->GetNameStr(), Qt::CaseInsensitive) < 0;
        });
    for (int k = 0; k < 4; ++k) {
        QListWidget *list = m_lists[k];
        // A list without a tab is left as it was, because it cannot be seen. When an option brings
        // its tab back, FillLists has to run after ApplyOptions to refresh it.
        if (m_pages->indexOf(m_pageWidgets[k]) < 0)
            continue;
        // Clearing a list with selected rows would signal a selection change for each list; the
        // button is updated once at the end instead.
        QSignalBlocker block(list);
        list->clear();
        for (TztMetadataObject *object : objects) {
            const bool ofKind =
                k == 0   ? dynamic_cast<TztMetadataTable *>(object) != nullptr
                : k == 1 ? dynamic_cast<TztMetadataView *>(object) != nullptr
                : k == 2 ? dynamic_cast<TztMetadataProcedure *>(object) != nullptr
                         : dynamic_cast<TztMetadataSynonym *>(object) != nullptr;
            if (!ofKind || !object->Visible)
                continue;
            // The System flag picks the group of options and k the option in it, so a system view
            // depends on ShowSystemViews alone and not on ShowUserViews.
            const bool shown = object->System ? (k == 0   ? tree->ShowSystemTables()
                                                 : k == 1 ? tree->ShowSystemViews()
                                                 : k == 2 ? tree->ShowSystemProcedures()
                                                          : tree->ShowSystemSynonyms())
                                              : (k == 0   ? tree->ShowUserTables()
                                                 : k == 1 ? tree->ShowUserViews()
                                                 : k == 2 ? tree->ShowUserProcedures()
                                                          : tree->ShowUserSynonyms());
            QStringList relative;
            if (!shown || !PassesFilter(object, relative))
                continue;
            // An alternative name is shown as it stands, even when a filter entry would shorten
            // the real name.
            QString caption = object->AltName();
            if (caption.isEmpty()) {
                const QString prefixed = object->GetSQLName(true, true, c->SQLBuilderQuoteNone(),
                                                            true);
                // Names relative to the chosen entry when that makes them shorter.
                caption = relative.size() < NameParts(object).size()
                              ? relative.join('.')
                              : prefixed;
            }
            auto *item = new QListWidgetItem(caption, list);
            item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(object)));
        }
    }
    UpdateAddButton();
}

// Looks up the list through the current page, which works because each page holds just one. With
// no page at all the button is disabled.
void TztAddObjectForm::UpdateAddButton()
{
    auto *list = m_pages->currentWidget() ? m_pages->currentWidget()->findChild<QListWidget *>()
                                          : nullptr;
    m_add->setEnabled(list && !list->selectedItems().isEmpty());
}

void TztAddObjectForm::AddSelected()
{
    TztSubQuery *subQuery = m_queryBuilder->ActiveSubQuery();
    TztUnionSubQuery *part = subQuery ? subQuery->ActiveUnionSubQuery() : nullptr;
    QWidget *page = m_pages->currentWidget();
    if (!part || !page)
        return;
    // The kind comes from the page pointer, not the tab index, because hidden kinds shift the
    // tabs: with tables hidden, the views page is tab 0 but still kind 1.
    const int kind = int(std::find(m_pageWidgets, m_pageWidgets + 4, page) - m_pageWidgets);
    QListWidget *list = m_lists[kind];
    try {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            TztMetadataObject *object = ObjectOf(item);
            if (!item->isSelected() || !object)
                continue;
            if (kind == 2) {
                // Procedures go in by name, with the row's caption plus an underscore as second
                // argument: a row reading "GetOrders" passes "GetOrders_". The caption depends on
                // the filter, so the same procedure can pass a different text under another entry.
                part->AddProcedureByName(object->GetNameStr(), item->text() + QLatin1Char('_'));
                continue;
            }
            TztDataSourceObject *ds = part->AddObject(object->FullName());
            // Only tables get links made from their metadata relations, and only if the option is
            // on and AddObject returned a source.
            if (kind == 0 && ds && m_queryBuilder->LinkOptions()->CreateLinksFromRelations())
                ds->CreateLinksFromRelations();
        }
    } catch (const std::exception &e) {
        // The first failure ends the loop. Rows handled before it are not undone here, and the
        // later ones are not tried.
        ShowQBError(this, e);
    }
}

void TztAddObjectForm::ShowDialog()
{
    // The order matters: ApplyOptions decides which lists FillLists fills, and FillSchemas builds
    // the entries that PassesFilter reads.
    ApplyOptions();
    FillSchemas();
    FillLists();
    // Modal use blocks here until the dialog closes. Otherwise the call returns at once and the
    // dialog stays open; raise() brings forward one that was already open behind other windows.
    if (m_queryBuilder->AddObjectFormOptions()->ShowAsModal()) {
        exec();
    } else {
        show();
        raise();
    }
}

void TztAddObjectForm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    TztAddObjectFormOptions *options = m_queryBuilder->AddObjectFormOptions();
    // The flag stays set until after EndUpdate, so a change notice sent at any point of the
    // write-back is ignored by OptionsChanged. The stored size is what ApplyOptions restores on
    // the next ShowDialog.
    m_saving = true;
    options->BeginUpdate();
    if (options->Width() != width())
        options->SetWidth(width());
    if (options->Height() != height())
        options->SetHeight(height());
    options->EndUpdate();
    m_saving = false;
}

// ---- link properties ----------------------------------------------------------------------------

const TztQBPropertiesFormClass TztLinkPropsForm::Class = {"TztLinkPropsForm", &ExecuteLinkProps};

TztLinkPropsForm::TztLinkPropsForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztLinkPropsForm"));
    setWindowTitle(QStringLiteral("Link Properties"));
    auto *layout = new QVBoxLayout(this);
    QWidget *objects = Panel(this, "pObjects");
    auto *objectsLayout = new QHBoxLayout(objects);
    // Builds one half of the form and returns its edit and check box through the reference
    // parameters, so the left and right halves stay alike.
    auto side = [&](const char *panel, const char *label, const QString &labelText,
                    const char *edit, const char *check, const QString &checkText,
                    QLineEdit *&editOut, QCheckBox *&checkOut) {
        QWidget *p = Panel(objects, panel);
        auto *l = new QVBoxLayout(p);
        l->addWidget(Label(p, label, labelText));
        editOut = ReadOnlyEdit(p, edit);
        l->addWidget(editOut);
        checkOut = new QCheckBox(checkText, p);
        checkOut->setObjectName(QString::fromLatin1(check));
        l->addWidget(checkOut);
        objectsLayout->addWidget(p, 1);
    };
    side("pLeftObj", "lLeftObject", QStringLiteral("Left object"), "eLeftObj", "cbAllFromLeft",
         QStringLiteral("Select All From Left"), m_leftObject, m_allLeft);
    side("pRightObj", "lRightObject", QStringLiteral("Right object"), "eRightObj",
         "cbAllFromRight", QStringLiteral("Select All From Right"), m_rightObject, m_allRight);
    layout->addWidget(objects);
    m_expressionPanel = Panel(this, "pExpression");
    auto *expressionLayout = new QVBoxLayout(m_expressionPanel);
    expressionLayout->addWidget(
        Label(m_expressionPanel, "lJoinExpression", QStringLiteral("Join expression")));
    m_expression = new QLineEdit(m_expressionPanel);
    m_expression->setObjectName(QStringLiteral("eExpression"));
    expressionLayout->addWidget(m_expression);
    // Hidden until LoadFromObject has a link to show. ValidateInput reads this state to tell
    // whether there is an expression to parse.
    m_expressionPanel->hide();
    layout->addWidget(m_expressionPanel);
    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);
    // A WHERE link keeps all rows of one side at most.
    connect(m_allLeft, &QCheckBox::toggled, this, [this](bool on) {
        // Placement 1 is a WHERE link. Clearing the other box fires its handler with on == false,
        // which does nothing, so the two handlers cannot call each other endlessly.
        if (on && m_link && m_link->Placement == 1)
            m_allRight->setChecked(false);
    });
    connect(m_allRight, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_link && m_link->Placement == 1)
            m_allLeft->setChecked(false);
    });
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties = QStringList{
        "Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption",
        "pObjects.pLeftObj.lLeftObject.Caption", "pObjects.pLeftObj.cbAllFromLeft.Caption",
        "pObjects.pRightObj.lRightObject.Caption", "pObjects.pRightObj.cbAllFromRight.Caption",
        "pSimple.pRightCol.lRightColumn.Caption", "pSimple.pLeftCol.lLeftColumn.Caption"};
    m_localizer->SetDefaultWideString(QStringLiteral("ztQBBadExpression"),
                                      QStringLiteral("\"%s\" is not valid expression"));
    m_localizer->Loaded();
    setMinimumWidth(358);
}

// A node is still held here if input was validated but never saved; SaveToObject clears the
// pointer when it passes the node on.
TztLinkPropsForm::~TztLinkPropsForm()
{
    if (m_parsed)
        DestroyNode(m_parsed);
}

void TztLinkPropsForm::LoadFromObject()
{
    // Set before the check boxes are filled, because their handlers read m_link. For a WHERE link
    // flagged on both sides, checking the right box below therefore clears the left one.
    m_link = dynamic_cast<TztLink *>(EditedObject());
    if (!m_link)
        return;
    TztBaseSQLContext *c = Context();
    m_leftObject->setText(m_link->FirstDatasource() ? m_link->FirstDatasource()->GetNameText()
                                                    : QString());
    m_rightObject->setText(m_link->SecondDatasource() ? m_link->SecondDatasource()->GetNameText()
                                                      : QString());
    m_allLeft->setChecked(m_link->FirstAllRows);
    m_allRight->setChecked(m_link->SecondAllRows);
    // A link of another placement can always have its sides changed. A WHERE link can only if the
    // syntax provider supports plus outer joins, or star-equal joins while the link itself can be
    // outer. Without a provider both boxes are disabled, yet they keep their checked state, which
    // SaveToObject still reads.
    bool enabled = true;
    if (m_link->Placement == 1) {
        TztBaseSyntaxProvider *p = c->SyntaxProvider();
        enabled = p && (p->SupportsPlusOuterJoins()
                        || (p->SupportsStarEqualJoins() && m_link->CanBeOuter()));
    }
    m_allLeft->setEnabled(enabled);
    m_allRight->setEnabled(enabled);
    m_expressionPanel->show();
    m_expression->setText(m_link->Expression()
                              ? GetNodeSQL(m_link->Expression(), c->SQLBuilderDefault()).trimmed()
                              : QString());
    m_expression->setFocus();
    adjustSize();   // the expression row is shown now
}

void TztLinkPropsForm::ValidateInput()
{
    // isVisibleTo(this) is also true for a panel that would show once the dialog does, so the
    // check works before the dialog is on screen.
    if (!m_expressionPanel->isVisible() && !m_expressionPanel->isVisibleTo(this))
        return;
    // Frees the node of an earlier validation, so confirming repeatedly does not leak one each
    // time.
    if (m_parsed) {
        DestroyNode(m_parsed);
        m_parsed = nullptr;
    }
    TastNode *node = nullptr;
    try {
        node = Context()->ParseSearchCondition(m_expression->text());
    } catch (const std::exception &) {
        node = nullptr;
    }
    // A null result and an exception from the parser are treated alike, and the parser's own
    // message is dropped. If the text a = is refused, the user reads "a =" is not valid
    // expression. Throwing is how this method rejects input.
    if (!node) {
        QString message = m_localizer->GetLocalizedWideString(
            QStringLiteral("ztQBBadExpression"), QStringLiteral("\"%s\" is not valid expression"));
        message.replace(QLatin1String("%s"), m_expression->text());
        throw Exception(message);
    }
    m_parsed = node;
}

void TztLinkPropsForm::SaveToObject()
{
    if (!m_link)
        return;
    if (m_parsed) {
        TztWithItems withItems;
        TztSourceList sources;
        // The new expression is fixed up against the sources and WITH items collected from the
        // link, and this is done before the link receives it.
        m_link->CollectFixupScope(withItems, sources, true);
        m_parsed->PrepareAndFixup(withItems, sources);
        TastNode *node = m_parsed;
        // The member is cleared before the node is handed over, so the destructor cannot destroy a
        // node the link now has.
        m_parsed = nullptr;
        m_link->SetExpression(node);
    }
    const bool left = m_allLeft->isChecked(), right = m_allRight->isChecked();
    // Both boxes give a full join, the left one alone a left join, the right one alone a right
    // join, and neither an inner join. Left means the link's first data source.
    m_link->ApplyJoinKind(left && right ? &TSQLJoinKindFull::StaticClass
                          : left        ? &TSQLJoinKindLeft::StaticClass
                          : right       ? &TSQLJoinKindRight::StaticClass
                                        : &TSQLJoinKindInner::StaticClass);
    // The owner, if there is one, is told last, when both the expression and the join kind are in
    // place.
    if (m_link->JoinOwner())
        m_link->JoinOwner()->Changed();
}

// ---- data-source properties ---------------------------------------------------------------------

const TztQBPropertiesFormClass TztDatasourcePropsForm::Class = {"TztDatasourcePropsForm",
                                                                 &ExecuteDatasourceProps};

TztDatasourcePropsForm::TztDatasourcePropsForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztDatasourcePropsForm"));
    setWindowTitle(QStringLiteral("Datasource Properties"));
    auto *layout = new QVBoxLayout(this);
    QWidget *panel = Panel(this, "pDatasource");
    auto *form = new QVBoxLayout(panel);
    form->addWidget(Label(panel, "lObject", QStringLiteral("Object")));
    m_object = ReadOnlyEdit(panel, "eObj");
    form->addWidget(m_object);
    form->addWidget(Label(panel, "lAlias", QStringLiteral("Alias")));
    m_alias = new QLineEdit(panel);
    m_alias->setObjectName(QStringLiteral("eAlias"));
    form->addWidget(m_alias);
    layout->addWidget(panel);
    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties =
        QStringList{"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption",
                    "pDatasource.lObject.Caption", "pDatasource.lAlias.Caption"};
    m_localizer->Loaded();
    setMinimumWidth(320);
}

TztDatasourcePropsForm::~TztDatasourcePropsForm() = default;

void TztDatasourcePropsForm::LoadFromObject()
{
    auto *ds = dynamic_cast<TztDatasource *>(EditedObject());
    if (!ds)
        return;
    // The object box shows the source as SQL text and is read-only; only the alias can be edited
    // here.
    m_object->setText(ds->FromSource() ? ds->FromSource()->GetSourceSQL(
                                             Context()->SQLBuilderDefault())
                                       : QString());
    m_alias->setText(ds->GetAlias());
    m_alias->setFocus();
}

void TztDatasourcePropsForm::SaveToObject()
{
    auto *ds = dynamic_cast<TztDatasource *>(EditedObject());
    // An unchanged alias returns early, so pressing OK without an edit leaves the data source
    // alone.
    if (!ds || m_alias->text() == ds->GetAlias())
        return;
    QString alias = m_alias->text();
    // A derived table needs an alias: the first free one, so no two sources share it.
    if (alias.isEmpty() && dynamic_cast<TztDataSourceQuery *>(ds) && ds->UnionSubQuery())
        alias = ds->UnionSubQuery()->MakeUniqueAlias(QStringLiteral("Query"));
    // For a source that is not a derived table, an empty text is passed on as it is.
    ds->SetAlias(alias);
}

// ---- procedure parameters -----------------------------------------------------------------------

TztProcedureParams::TztProcedureParams(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TztProcedureParams"));
    setWindowTitle(QStringLiteral("Edit Procedure Parameter Values"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label(this, "lPrompt",
                            QStringLiteral("Edit parameter values for selected procedure:")));
    auto *row = new QHBoxLayout;
    // This text only fills the label until ShowProcedureParams puts in the real name.
    m_name = Label(this, "lProcName", QStringLiteral("fn_ord("));
    m_params = new QLineEdit(this);
    m_params->setObjectName(QStringLiteral("eParams"));
    m_bracket = Label(this, "lProcBracket", QStringLiteral(")"));
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_bracket->setFont(bold);
    row->addWidget(m_name);
    row->addSpacing(4);
    row->addWidget(m_params, 1);
    row->addSpacing(4);
    row->addWidget(m_bracket);
    layout->addLayout(row);
    // The buttons are the dialog's own children (their localizer paths name no panel).
    auto *buttonRow = new QHBoxLayout;
    OkCancel(this, this, buttonRow);
    layout->addLayout(buttonRow);
    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties =
        QStringList{"Caption", "lPrompt.Caption", "bOk.Caption", "bCancel.Caption"};
    m_localizer->Loaded();
}

TztProcedureParams::~TztProcedureParams() = default;

// Returns the result code of the modal run. The label text set here is more than decoration, as
// GetCallText builds the call from it; the parameters start empty on each run.
int TztProcedureParams::ShowProcedureParams(const QString &procedureName)
{
    m_name->setText(procedureName + QLatin1Char('('));
    m_params->clear();
    m_params->setFocus();
    adjustSize();
    return exec();
}

// Joins the three visible pieces: name "GetOrders" with the input 1, 2 gives "GetOrders(1, 2)",
// and empty input gives "GetOrders()". The input is not parsed or checked here.
QString TztProcedureParams::GetCallText() const
{
    return m_name->text() + m_params->text() + m_bracket->text();
}

// ---- factory ------------------------------------------------------------------------------------

bool TztQBDialogFactory::ShowAddObjectDialog(TztQueryBuilder *queryBuilder, TztUnionSubQuery *)
{
    // The union sub-query argument is not used: AddSelected looks up the active one at the moment
    // of adding, so a dialog left open follows the user's switch to another. The true result means
    // the dialog was shown, not that something was added.
    TztAddObjectForm *form = AddObjectFormOf(queryBuilder, true);
    form->ShowDialog();
    return true;
}

bool TztQBDialogFactory::EditProcedureParameters(TztQueryBuilderControlOwner *owner,
                                                 const QString &procedureName,
                                                 QString &parameters)
{
    TztProcedureParams dialog(DialogParent(owner->QueryBuilder()));
    if (dialog.ShowProcedureParams(procedureName) != QDialog::Accepted)
        return false;
    // The caller gets the whole call with name and brackets, not just the arguments. On cancel the
    // parameter is left untouched.
    parameters = dialog.GetCallText();
    return true;
}

// Each link gets the same form, so the argument is not looked at. The descriptor is static and
// must not be freed by the caller.
const TztQBPropertiesFormClass *TztQBDialogFactory::LinkPropertiesForm(TztLink *)
{
    return &TztLinkPropsForm::Class;
}

const TztQBPropertiesFormClass *TztQBDialogFactory::DatasourcePropertiesForm(TztDatasource *)
{
    return &TztDatasourcePropsForm::Class;
}

// With create false this is a pure lookup that returns nullptr when no dialog has been made yet.
TztAddObjectForm *TztQBDialogFactory::AddObjectFormOf(TztQueryBuilder *queryBuilder, bool create)
{
    auto it = AddObjectForms().find(queryBuilder);
    if (it != AddObjectForms().end())
        return it->second;
    if (!create)
        return nullptr;
    auto *form = new TztAddObjectForm(queryBuilder, DialogParent(queryBuilder));
    AddObjectForms()[queryBuilder] = form;
    // Option changes reach the open dialog at once; the query builder going frees it.
    QObject::connect(queryBuilder, &QObject::destroyed, form, [queryBuilder] {
        // The query builder is already being destroyed at this point, so its pointer serves only
        // as a map key and must not be dereferenced. With the form as context object, the
        // connection goes away if the form is deleted first.
        FreeAddObjectForm(queryBuilder);
    });
    return form;
}

void TztQBDialogFactory::FreeAddObjectForm(TztQueryBuilder *queryBuilder)
{
    auto it = AddObjectForms().find(queryBuilder);
    if (it == AddObjectForms().end())
        return;
    TztAddObjectForm *form = it->second;
    // Erased before the deletion is scheduled, so a lookup in between cannot return a dying form.
    // The deletion is deferred because this can run inside a signal delivered to the form itself.
    // A second call finds no entry and does nothing.
    AddObjectForms().erase(it);
    form->deleteLater();
}

} // namespace Qb
