/*
 * Edits one WHERE condition in two views, nested groups and plain SQL, and gives the caller the
 * text of the view shown. Text reaches the groups through LoadIntoDesigner, which parses it inside
 * a made-up select and lets ConvertCondition walk the tree; the filter control turns the groups
 * back into text. The tab handler makes this exchange when the user switches, with m_page and
 * m_switching telling it which changes to act on. Prepare has to run first, since it sets the
 * source, the field names and the parser the other steps use. Checking a filter runs a count
 * through m_work.
 */
#include "wizard/DataFilterBuilderF.h"

#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/meta/DataSet.h"
#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/ui/BarFunx.h"
#include "core/ui/MsgDialogs.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "wizard/FilterControl.h"
#include "wizard/SQLEditFm.h"
#include "wizard/WorkConnection.h"
#include "wizard/ZentrovaUtils.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

using namespace Qb;

namespace {

QString FilterDialogText(const char *name, const char *defaultText)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(defaultText));
}

/// The comparison operators the design view shows, for the field on the left or the right.
std::optional<TFilterOperator> MapComparisonOperator(const QString &text, bool fieldOnLeft)
{
    // Right holds the mirrored operator, for a condition whose field stands on the right: "5 <
    // Price" is looked up as "<" with fieldOnLeft false and gives foGreater, that is Price > 5.
    struct Entry
    {
        const char *Text;
        TFilterOperator Left;
        TFilterOperator Right;
    };
    static const Entry entries[] = {
        {"=", foEqual, foEqual},          {"<>", foNotEqual, foNotEqual},
        {"LIKE", foLike, foLike},         {">", foGreater, foLess},
        {">=", foGreaterOrEqual, foLessOrEqual}, {"<", foLess, foGreater},
        {"<=", foLessOrEqual, foGreaterOrEqual},
    };
    for (const Entry &e : entries) {
        if (text == QLatin1String(e.Text))
            return fieldOnLeft ? e.Left : e.Right;
    }
    // No entry matched. The caller takes this as "not a plain comparison" and goes on to its other
    // cases.
    return std::nullopt;
}

} // namespace

void ConvertCondition(TastNode *expression, TFilterCriteriaGroup *group, bool root,
                      const QStringList &fields, TSQLBuilder *builder)
{
    // A select without a WHERE part has no condition node; the group then stays as it is.
    if (!expression)
        return;
    auto sql = [builder](TastNode *node) { return GetNodeSQL(node, builder).trimmed(); };
    // Brackets leave no trace of their own. Passing root as false makes an AND or OR inside them
    // open its own group, which keeps the grouping the brackets stood for.
    if (auto *brackets = dynamic_cast<TSQLExpressionBrackets *>(expression)) {
        ConvertCondition(brackets->Operand, group, false, fields, builder);
        return;
    }
    const bool isOr = dynamic_cast<TSQLExpressionOr *>(expression) != nullptr;
    const bool isAnd = dynamic_cast<TSQLExpressionAnd *>(expression) != nullptr;
    if (isOr || isAnd) {
        auto *list = static_cast<TSQLExpressionLogicalCollection *>(expression);
        // The outermost AND or OR sets the operator of the given group itself; a nested one gets a
        // subgroup. "A = 1 and (B = 2 or C = 3)" makes the root an AND group holding A = 1 and an
        // OR group of two conditions. A nested list of fewer than two items joins the group around
        // it, since its operator would link nothing.
        TFilterCriteriaGroup *target = group;
        if (root)
            group->BoolOperator = isOr ? fboOr : fboAnd;
        else if (list->GetCount() >= 2)
            target = group->AddGroup(isOr ? fboOr : fboAnd);
        for (int i = 0; i < list->GetCount(); ++i)
            ConvertCondition(list->GetItem(i), target, false, fields, builder);
        return;
    }
    if (auto *negation = dynamic_cast<TSQLExpressionNot *>(expression)) {
        // The negated group holds the whole operand, so "not (A = 1 or B = 2)" becomes a fboNotAnd
        // group with one OR group inside it.
        ConvertCondition(negation->Operand, group->AddGroup(fboNotAnd), false, fields, builder);
        return;
    }
    if (auto *binary = dynamic_cast<TSQLExpressionOperatorBinary *>(expression)) {
        const QString opText = binary->OperatorText();
        // This first lookup just asks whether the operator is one of the seven; the side of the
        // field is settled below.
        if (MapComparisonOperator(opText, true)) {
            const QString left = sql(binary->Operand);
            const QString right = sql(binary->RightOperand);
            // The left side is tried first, so in "A = B" with two fields A becomes the field and
            // B the value text.
            if (fields.contains(left)) {
                group->AddItem(left, *MapComparisonOperator(opText, true), right, right);
            } else if (fields.contains(right)) {
                group->AddItem(right, *MapComparisonOperator(opText, false), left, left);
            } else {
                // A comparison such as "1 = 1" has no field to show. The exception leaves through
                // all levels of the recursion to LoadIntoDesigner, which empties the half-filled
                // groups.
                throw Exception(FilterDialogText("sFilterUnsupportedCondition",
                                     "Designer can't visualize the filter condition.\r\n"
                                     "Perhaps it's too complex or is incorrect."));
            }
            return;
        }
        // Any other operator ("!=", arithmetic) keeps its condition whole, so the design
        // view never changes what the condition means.
    }
    if (auto *like = dynamic_cast<TSQLExpressionLikeTemplate *>(expression)) {
        // LIKE is no symmetric comparison: only a field on the left is a "like" condition.
        const QString left = sql(like->Operand);
        // A negated LIKE, one with an ESCAPE part or one with another predicate word has no
        // matching operator here, so it falls through and is kept as whole text.
        if (!like->Negated && !like->EscapeExpression
            && like->Predicate.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0
            && fields.contains(left)) {
            const QString pattern = sql(like->Pattern);
            group->AddItem(left, foLike, pattern, pattern);
            return;
        }
    }
    // The empty field name marks a condition that is nothing but SQL text: "A != 5" ends here and
    // keeps its own wording.
    const QString text = sql(expression);
    group->AddItem(QString(), foEqual, text, text);
}

// ---- the dialog ---------------------------------------------------------------------------

TfmDataFilterBuilder::TfmDataFilterBuilder(QWidget *parent)
    : TfmBaseDialog(parent), m_work(std::make_unique<TWorkConnection>(this))
{
    setObjectName(QStringLiteral("fmDataFilterBuilder"));
    setWindowTitle(FilterDialogText("fmDataFilterBuilder", "Data Filter Builder"));
    SetHelpContext(this, 103);
    resize(733, 470);

    pcPages = new QTabWidget(paDialog());
    pcPages->setObjectName(QStringLiteral("pcPages"));
    tsDesignView = new QWidget;
    tsDesignView->setObjectName(QStringLiteral("tsDesignView"));
    FilterControl = new TFilterControl(tsDesignView);
    (new QVBoxLayout(tsDesignView))->addWidget(FilterControl);
    tsSqlView = new QWidget;
    tsSqlView->setObjectName(QStringLiteral("tsSqlView"));
    SQLEditFrame = new TSQLEditFrame(tsSqlView);
    SQLEditFrame->setObjectName(QStringLiteral("SQLEditFrame"));
    (new QVBoxLayout(tsSqlView))->addWidget(SQLEditFrame);
    // The dialog has no toolbar; its manager only holds the SQL view's context menu.
    bmMain = new TBarManager(this);
    bmMain->setObjectName(QStringLiteral("bmMain"));
    SQLEditFrame->SetBarManager(bmMain);
    pcPages->addTab(tsDesignView, FilterDialogText("tsDesignView", "Design View"));
    pcPages->addTab(tsSqlView, FilterDialogText("tsSqlView", "SQL View"));
    pcPages->setCurrentIndex(0);
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int index) {
        // currentChanged arrives when the tab has already moved, so m_page still names the page
        // being left. Prepare sets m_switching while it changes the page itself, because it has
        // already put the right text there.
        if (m_switching || index == m_page)
            return;
        if (!pcPagesPageChanging(index)) {
            // The new view refused the text: go back to the page m_page still names, without
            // sending the signal again.
            const QSignalBlocker block(pcPages);
            pcPages->setCurrentIndex(m_page);
            return;
        }
        // Recorded only once the text has been carried over, so m_page names the view that holds
        // the current condition.
        m_page = index;
    });

    // The buttons stand in a column on the right, after a separating line.
    auto *column = new QWidget(paDialog());
    column->setObjectName(QStringLiteral("paButtons"));
    column->setFixedWidth(95);
    auto *line = new QFrame(paDialog());
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *layout = new QHBoxLayout(paDialog());
    layout->setContentsMargins(8, 8, 0, 8);
    layout->addWidget(pcPages, 1);
    layout->addWidget(line);
    layout->addWidget(column);
    auto *buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(8, 20, 8, 0);
    aCheckFilter = new QAction(FilterDialogText("aCheckFilter", "Check Filter"), this);
    aCheckFilter->setObjectName(QStringLiteral("aCheckFilter"));
    aClearFilter = new QAction(FilterDialogText("aClearFilter", "Clear Filter"), this);
    aClearFilter->setObjectName(QStringLiteral("aClearFilter"));
    connect(aCheckFilter, &QAction::triggered, this, &TfmDataFilterBuilder::aCheckFilterExecute);
    connect(aClearFilter, &QAction::triggered, this, &TfmDataFilterBuilder::aClearFilterExecute);
    buCheck = new QPushButton(aCheckFilter->text(), column);
    buCheck->setObjectName(QStringLiteral("buCheck"));
    connect(buCheck, &QPushButton::clicked, aCheckFilter, &QAction::trigger);
    buClear = new QPushButton(aClearFilter->text(), column);
    buClear->setObjectName(QStringLiteral("buClear"));
    connect(buClear, &QPushButton::clicked, aClearFilter, &QAction::trigger);
    bHelp = new QPushButton(FilterDialogText("sHelpButton", "&Help"), column);
    bHelp->setObjectName(QStringLiteral("bHelp"));
    connect(bHelp, &QPushButton::clicked, aShowHelp(), &QAction::trigger);
    // OK is no default button: Enter in a value must not close the dialog.
    bOk()->setDefault(false);
    bOk()->setParent(column);
    bCancel()->setParent(column);
    // The order of this list is the order in the column, with a gap after Clear. Push buttons in a
    // dialog are auto-default unless told otherwise, and Enter would then press one of them.
    for (QPushButton *b : {buCheck, buClear, bOk(), bCancel(), bHelp}) {
        b->setAutoDefault(false);
        b->setFixedSize(75, 25);
        buttons->addWidget(b);
        if (b == buClear)
            buttons->addSpacing(16);
    }
    buttons->addStretch(1);
    // The base dialog's own button panel is no longer needed, as OK and Cancel have moved to the
    // column.
    paButtons()->hide();
    setTabOrder(pcPages, buCheck);

    // Ctrl+Tab and Ctrl+Shift+Tab switch the views wherever the keyboard is (the filter's
    // rows and the SQL editor keep the key from the tabs otherwise); the view shown takes the
    // keys that follow.
    auto addSwitch = [this](const QList<QKeySequence> &keys, int step, const char *name) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only while its action belongs to a widget, and no menu or toolbar shows
        // this one.
        addAction(action);
        connect(action, &QAction::triggered, this, [this, step] {
            // Adding count keeps the left side of the remainder from going negative: from page 0
            // of 2 with step -1 this gives (0 - 1 + 2) % 2 = 1.
            const int count = pcPages->count();
            if (SwitchToPage((pcPages->currentIndex() + step + count) % count))
                FocusCurrentView();
        });
    };
    addSwitch({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
              1, "aNextView");
    // Qt reports Shift+Tab as Key_Backtab on many systems, so both spellings are listed.
    addSwitch({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
               QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
              -1, "aPriorView");
}

void TfmDataFilterBuilder::FocusCurrentView()
{
    // Focus already inside the page is left alone, so a user's place in it is not lost.
    QWidget *page = pcPages->currentWidget();
    if (!page || page->isAncestorOf(QApplication::focusWidget()))
        return;
    if (page == tsSqlView) {
        SQLEditFrame->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    // The search goes through all levels of children and takes the first that Tab could reach now.
    // If there is none, the focus stays where it was.
    for (QWidget *child : page->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled()) {
            child->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

TfmDataFilterBuilder::~TfmDataFilterBuilder()
{
    // Prepare may have been called without Execute, whose guard would otherwise have freed the
    // parser and its provider.
    FreeBuilder();
}

void TfmDataFilterBuilder::LoadFields()
{
    TCoreFields *fields = SourceObject->GetFields();
    // SourceObject must be set by now; a list that is already loaded is used as it stands.
    if (!fields->Loaded)
        fields->EnsureListLoaded();
    QStringList names;
    for (int i = 0; i < fields->Count(); ++i)
        names.append(fields->GetItem(i)->Name);
    FilterControl->Clear();
    FilterControl->SetFieldNames(names);
    // The quoter keeps a pointer to the dialog and reads Database at the time it is called, not
    // now.
    FilterControl->SetNameQuoter([this](const QString &name) { return QuoteWhereNeeded(name); });
}

QString TfmDataFilterBuilder::QuoteWhereNeeded(const QString &name) const
{
    if (!Database)
        return name;
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(
        Database->ServerKind());
    tokenizer->SetText(name);
    const TToken *token = tokenizer->Token();
    // A name may stay unquoted only if it is exactly one ordinary identifier token: "Order Date"
    // fails because more follows the first token. NextToken comes last since it moves the
    // tokenizer on, after token has been read.
    bool plain = token->HasKind(tokIdentifier) && !token->HasKind(tokQuoted)
                 && !token->HasKind(tokKeyword) && token->Text() == name
                 && tokenizer->NextToken()->HasKind(tokEnd);
    // Servers that fold unquoted names need quotes to keep a name's letters as they are.
    switch (Database->ServerKind()) {
    case ServerKind::PostgreSQL:
        // PostgreSQL folds to lower case, so "price" stays bare and "Price" is quoted; the servers
        // below fold to upper case, so there "PRICE" stays bare.
        plain = plain && name == name.toLower();
        break;
    case ServerKind::Oracle:
    case ServerKind::DB2:
    case ServerKind::InterBase:
    case ServerKind::Firebird:
        plain = plain && name == name.toUpper();
        break;
    default:
        break;
    }
    return plain ? name : Database->QuoteName(name);
}

void TfmDataFilterBuilder::CreateBuilder()
{
    // Makes a repeated Prepare possible: the former builder and its provider go before new ones
    // are made.
    FreeBuilder();
    Builder = std::make_unique<TztQueryBuilder>();
    Builder->SetWorkOffline(true);
    // The source's dialect; every provider ZtvHelper makes refuses INTO.
    m_provider = ZtvHelper::CreateSyntaxProvider(Database ? Database->ServerKind()
                                                          : ServerKind::Generic)
                     .release();
    // release() has made the dialog the owner of the provider; the builder just uses it until
    // FreeBuilder takes it away again.
    Builder->SetSyntaxProvider(m_provider);
    // Conditions kept whole read as typed SQL does: keywords in capitals.
    Builder->SQLContext()->SQLBuilderDefault()->SetKeywordFormat(akfUpperCase);
}

void TfmDataFilterBuilder::FreeBuilder()
{
    // The builder is detached from the provider before the provider is deleted, so it never holds
    // a dangling pointer while it is destroyed. Both pointers are null afterwards, which makes a
    // second call, such as the destructor's after Execute, do nothing.
    if (Builder)
        Builder->SetSyntaxProvider(nullptr);
    delete m_provider;
    m_provider = nullptr;
    Builder.reset();
}

void TfmDataFilterBuilder::LoadIntoDesigner(const QString &text)
{
    FilterControl->BeginUpdate();
    // Matches BeginUpdate on every way out, the early returns and the exceptions included.
    auto end = qScopeGuard([this] { FilterControl->EndUpdate(); });
    FilterControl->Clear();
    if (text.trimmed().isEmpty())
        return;
    try {
        // A bare condition is no statement, so it is parsed as the WHERE part of a select without
        // a table: "A = 1" becomes "select * from where A = 1".
        Builder->SetSQL(QStringLiteral("select * from where ") + text);
    } catch (const std::exception &e) {
        const auto *exception = dynamic_cast<const Exception *>(&e);
        throw Exception(FormatNamedText(QStringLiteral("sFilterParseError"),
                                        QStringLiteral("Designer can't visualize the filter "
                                                       "condition.\r\nParser error: %s"),
                                        {exception ? exception->Message()
                                                   : QString::fromUtf8(e.what())}));
    }
    TSQLSubQuerySelectExpression *block = FindFirstSelectBlock(Builder->GetSelectStatement());
    if (!block)
        return;
    try {
        // Root is passed as true, so a top-level AND or OR sets the operator of the control's own
        // root group instead of nesting one more.
        ConvertCondition(block->WhereCondition, &FilterControl->Root(), true,
                         FilterControl->FieldNames(), Builder->SQLContext()->SQLBuilderDefault());
    } catch (...) {
        // Groups filled up to the failure would show a different, shorter condition, so they are
        // dropped before the error goes on.
        FilterControl->Clear();
        throw;
    }
}

void TfmDataFilterBuilder::Prepare(TCoreDatabase *database, ICoreFieldsOwner *object,
                                   const QString &filter)
{
    // The order matters: the fields are read from SourceObject, the dialect from Database, and the
    // conversion needs both the field names and the builder.
    Database = database;
    SourceObject = object;
    LoadFields();
    CreateBuilder();
    try {
        LoadIntoDesigner(filter);
    } catch (const std::exception &) {
        // A condition the design view cannot show opens as it is, in the SQL view.
        SQLEditFrame->SetText(filter);
        // Without the flag the tab handler would overwrite the text just set with that of the
        // emptied design view.
        m_switching = true;
        pcPages->setCurrentWidget(tsSqlView);
        m_switching = false;
        // The handler was held off, so the page is recorded here; with the old value a switch back
        // to the design view would count as no change and skip the parsing.
        m_page = pcPages->currentIndex();
    }
}

bool TfmDataFilterBuilder::Execute(TCoreDatabase *database, ICoreFieldsOwner *object,
                                   QString &filter)
{
    // The parser is needed just while the dialog runs, and it goes on OK, on Cancel and on an
    // exception alike.
    auto done = qScopeGuard([this] { FreeBuilder(); });
    Prepare(database, object, filter);
    // 1 is QDialog::Accepted; with any other result the caller's filter stays untouched.
    if (exec() != 1)
        return false;
    filter = GetFilterText();
    return true;
}

bool TfmDataFilterBuilder::DesignViewActive() const
{
    return pcPages->currentWidget() == tsDesignView;
}

QString TfmDataFilterBuilder::GetFilterText() const
{
    // The view shown decides: text typed in the SQL view is returned without being parsed, so a
    // condition the design view cannot show can still be accepted.
    if (!DesignViewActive())
        return TrimRightBlanks(SQLEditFrame->Text());
    return FilterControl->FilterText();
}

bool TfmDataFilterBuilder::SwitchToPage(int index)
{
    // The tab handler runs inside this call and may put the old page back, so comparing the index
    // afterwards tells whether the switch was refused.
    pcPages->setCurrentIndex(index);
    return pcPages->currentIndex() == index;
}

bool TfmDataFilterBuilder::pcPagesPageChanging(int newIndex)
{
    // Going to SQL replaces the editor's text with that of the groups and cannot be refused. Going
    // to the design view parses the editor's text, and false makes the tab handler return to the
    // SQL view, where the text still stands.
    if (pcPages->widget(newIndex) == tsSqlView) {
        SQLEditFrame->SetText(FilterControl->FilterText());
        return true;
    }
    try {
        LoadIntoDesigner(SQLEditFrame->Text());
    } catch (const std::exception &e) {
        const auto *exception = dynamic_cast<const Exception *>(&e);
        ShowError(exception ? exception->Message() : QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void TfmDataFilterBuilder::aClearFilterExecute()
{
    // Both views are emptied, so the result is the same whichever one is shown.
    FilterControl->Clear();
    SQLEditFrame->SetText(QString());
}

void TfmDataFilterBuilder::aCheckFilterExecute()
{
    QString sql = QStringLiteral("select count(*) from %1")
                      .arg(SourceObject->GetQualifiedName(true));
    const QString filter = GetFilterText();
    // Without a condition the count covers the whole table. The two-argument form of arg fills
    // both places in one pass, so a "%1" inside the filter, as in LIKE '%1', is not taken for a
    // placeholder.
    if (!filter.isEmpty())
        sql = QStringLiteral("%1 where %2").arg(sql, filter);
    // The count runs on a worker under the wait window; Stop cancels it on the server.
    auto count = std::make_shared<qint64>(-1);
    // Both lambdas hold shared pointers, so the objects live as long as the worker or the cancel
    // callback may use them. The count starts at -1, which stands for "no result yet".
    auto running = std::make_shared<TRunningStatement>();
    m_work->SetSource(Database);
    try {
        m_work->Run(
            [sql, count, running](TCoreDatabase &db) {
                std::unique_ptr<TDataSet> dataSet = db.CreateQuery(sql, 0);
                // Registered before Open, so that Stop can find the statement while the server is
                // still working on it.
                running->Set(dataSet.get());
                auto release = qScopeGuard([&] {
                    // Withdrawn first and released second, so that Cancel is not left with a data
                    // set that is gone.
                    running->Set(nullptr);
                    TCoreDatabase::ReleaseDataSet(dataSet);
                });
                dataSet->Open();
                if (!dataSet->Eof() && dataSet->FieldCount() > 0)
                    *count = dataSet->Field(0)->AsLargeInt();
            },
            FilterDialogText("sCheckingFilter", "Checking the filter..."), {},
            [running] { running->Cancel(); });
    } catch (const EAbort &) {
        // A stopped check ends without a message.
        return;
    } catch (const Exception &e) {
        ShowError(e.Message());
        return;
    }
    // Still -1 means the query gave no row or no column to read; a count of 0 is a valid answer
    // and is reported below.
    if (*count < 0) {
        ShowError(FilterDialogText("sFilterError", "Unable to check the filter!"));
        return;
    }
    ShowInfo(FormatNamedText(QStringLiteral("sFilterSuccessfullyApplied"),
                             QStringLiteral("The filter has been successfully applied: %d "
                                            "records filtered."),
                             {*count}));
}

bool ShowDataFilterBuilder(TCoreDatabase *database, ICoreFieldsOwner *object, QString &filter)
{
    TfmDataFilterBuilder dialog;
    return dialog.Execute(database, object, filter);
}
