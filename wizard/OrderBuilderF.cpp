#include "wizard/OrderBuilderF.h"

#include "core/engine/RunAppClasses.h"
#include "core/meta/CoreMeta.h"
#include "core/sql/TokenizerUtils.h"
#include "core/sql/uTokenizer.h"
#include "core/system/CoreExceptions.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MsgDialogs.h"
#include "wizard/SQLEditFm.h"
#include "wizard/cxDualListDestOrder.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

[[noreturn]] void RaiseUnexpectedToken(const TToken &token)
{
    throw Exception(FormatNamedText(
        QStringLiteral("sOrderByUnsupportedCondition"),
        QStringLiteral("Unexpected token '%s' at line %d position %d.\r\nUnable to visualize "
                       "the order condition.\r\nPerhaps it's too complex or is incorrect."),
        {token.Text(), token.Line(), token.Column()}));
}

QString OrderText(const char *name, const char *defaultText)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(defaultText));
}

/// The editor of the "Order" column: a list of the empty text, ASC and DESC that drops down
/// at once and posts the choice at once; no other column of the list takes input.
class TOrderDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        if (index.column() != TfmOrderBuilder::OrderColumn)
            return nullptr;
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cbOrder"));
        combo->addItems({QString(), QStringLiteral("ASC"), QStringLiteral("DESC")});
        connect(combo, &QComboBox::activated, this, [this, combo] {
            auto *self = const_cast<TOrderDelegate *>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        QMetaObject::invokeMethod(combo, &QComboBox::showPopup, Qt::QueuedConnection);
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *combo = static_cast<QComboBox *>(editor);
        combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

} // namespace

QList<TOrderByItem> ParseOrderText(const QString &text, const TCoreDatabase &database,
                                   const QStringList &fields)
{
    QList<TOrderByItem> items;
    QStringList available = fields;
    std::unique_ptr<TTokenizer> tokenizer = TokenizerHelper::CreateTokenizer(
        database.ServerKind());
    tokenizer->SetSkipBlanks(true);
    tokenizer->SetText(text);
    const TToken *token = tokenizer->Token();
    if (token->HasKind(tokComment))
        token = tokenizer->NextToken();
    while (!token->HasKind(tokEnd)) {
        // A field name: an identifier, a quoted one, or a word that is no keyword.
        const bool quoted = token->HasKind(tokQuoted) && token->HasKind(tokIdentifier);
        const bool name = quoted
                          || ((token->HasKind(tokIdentifier) || token->HasKind(tokWord))
                              && !token->HasKind(tokKeyword) && !token->HasKind(tokQuoted));
        if (!name)
            RaiseUnexpectedToken(*token);
        TOrderByItem item;
        item.FieldName = database.UnquoteName(token->Text());
        token = tokenizer->NextToken();
        // A direction: ASC or DESC (some dialects' word lists lack them); no other keyword.
        const QString word = token->HasKind(tokQuoted) ? QString() : token->Text().toUpper();
        if (word == QLatin1String("ASC") || word == QLatin1String("DESC")) {
            item.Direction = word;
            token = tokenizer->NextToken();
        } else if (token->HasKind(tokKeyword) && !token->HasKind(tokQuoted)) {
            RaiseUnexpectedToken(*token);
        }
        if (!token->HasKind(tokEnd)) {
            if (token->Text() != QLatin1String(","))
                RaiseUnexpectedToken(*token);
            token = tokenizer->NextToken();
        }
        if (item.FieldName.isEmpty())
            continue;
        // Each field once, with the exact letters of the table's field.
        if (!available.removeOne(item.FieldName)) {
            throw Exception(FormatNamedText(QStringLiteral("sOrderByUnknownField"),
                                            QStringLiteral("Unknown field '%s'"),
                                            {item.FieldName}));
        }
        items.append(item);
    }
    return items;
}

QString BuildOrderText(const QList<TOrderByItem> &items, const TCoreDatabase &database)
{
    QString text;
    for (const TOrderByItem &item : items) {
        if (!text.isEmpty())
            text += QLatin1String(", ");
        text += database.QuoteName(item.FieldName);
        if (item.Direction == QLatin1String("ASC") || item.Direction == QLatin1String("DESC"))
            text += QLatin1Char(' ') + item.Direction;
    }
    return text;
}

// ---- the dialog ---------------------------------------------------------------------------

TfmOrderBuilder::TfmOrderBuilder(QWidget *parent) : TfmBaseDialog(parent)
{
    setObjectName(QStringLiteral("fmOrderBuilder"));
    setWindowTitle(OrderText("fmOrderBuilder", "Data Sorting"));
    SetHelpContext(this, 104);
    resize(733, 470);
    pcPages = new QTabWidget(paDialog());
    pcPages->setObjectName(QStringLiteral("pcPages"));
    tsDesignView = new QWidget;
    tsDesignView->setObjectName(QStringLiteral("tsDesignView"));
    dlOrder = new TcxDualListDestOrder(tsDesignView);
    dlOrder->setObjectName(QStringLiteral("dlOrder"));
    dlOrder->SetCenterAlign(true);
    dlOrder->SetLeftCaption(OrderText("sAvailableFields", "Available Fields"));
    dlOrder->SetRightCaption(OrderText("sOrderByFields", "Order By Fields"));
    dlOrder->SetButtonCaptions({OrderText("sAddAll", "Add all"),
                                OrderText("sAddSelected", "Add selected"),
                                OrderText("sRemoveSelected", "Remove selected"),
                                OrderText("sRemoveAll", "Remove all")});
    (new QVBoxLayout(tsDesignView))->addWidget(dlOrder);
    tsSqlView = new QWidget;
    tsSqlView->setObjectName(QStringLiteral("tsSqlView"));
    SQLEditFrame = new TSQLEditFrame(tsSqlView);
    SQLEditFrame->setObjectName(QStringLiteral("SQLEditFrame"));
    (new QVBoxLayout(tsSqlView))->addWidget(SQLEditFrame);
    pcPages->addTab(tsDesignView, OrderText("tsDesignView", "Design View"));
    pcPages->addTab(tsSqlView, OrderText("tsSqlView", "SQL View"));
    pcPages->setCurrentIndex(0);
    connect(pcPages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == m_page)
            return;
        if (!pcPagesPageChanging(index)) {
            const QSignalBlocker block(pcPages);
            pcPages->setCurrentIndex(m_page);
            return;
        }
        m_page = index;
    });
    auto *layout = new QVBoxLayout(paDialog());
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(pcPages);

    // The "Order" column of the chosen fields.
    QTreeWidget *right = dlOrder->RightList();
    right->setColumnCount(OrderColumn + 1);
    right->headerItem()->setText(OrderColumn, OrderText("sOrder", "Order"));
    right->header()->setSectionsClickable(false);
    right->header()->setStretchLastSection(false);
    right->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    right->header()->resizeSection(OrderColumn, 64);
    right->setItemDelegate(new TOrderDelegate(right));
    right->setEditTriggers(QAbstractItemView::SelectedClicked
                           | QAbstractItemView::EditKeyPressed);
    right->installEventFilter(this);
    connect(dlOrder, &TcxCustomDualList::OnItemAdded, this, &TfmOrderBuilder::MakeOrderEditable);

    // OK is no default button: Enter in the lists must not close the dialog.
    bOk()->setDefault(false);
    bOk()->setAutoDefault(false);
    bHelp = new QPushButton(OrderText("sHelpButton", "&Help"), paButtons());
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bHelp->setFixedSize(75, 25);
    bHelp->setAutoDefault(false);
    paButtons()->layout()->addWidget(bHelp);
    static_cast<QBoxLayout *>(paButtons()->layout())->setAlignment(bHelp, Qt::AlignTop);
    connect(bHelp, &QPushButton::clicked, aShowHelp(), &QAction::trigger);
}

bool TfmOrderBuilder::eventFilter(QObject *watched, QEvent *event)
{
    // F2 opens the direction of the focused field, whatever column has the focus.
    QTreeWidget *right = dlOrder->RightList();
    if (watched == right && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F2 && right->currentItem()) {
        right->editItem(right->currentItem(), OrderColumn);
        return true;
    }
    return TfmBaseDialog::eventFilter(watched, event);
}

void TfmOrderBuilder::MakeOrderEditable()
{
    QTreeWidget *right = dlOrder->RightList();
    for (int i = 0; i < right->topLevelItemCount(); ++i)
        right->topLevelItem(i)->setFlags(right->topLevelItem(i)->flags() | Qt::ItemIsEditable);
}

QStringList TfmOrderBuilder::FieldNames() const
{
    QStringList names;
    TCoreFields *fields = SourceObject->GetFields();
    for (int i = 0; i < fields->Count(); ++i)
        names.append(fields->GetItem(i)->Name);
    return names;
}

void TfmOrderBuilder::LoadFields()
{
    dlOrder->BeginUpdate();
    dlOrder->Clear();
    TCoreFields *fields = SourceObject->GetFields();
    if (!fields->Loaded)
        fields->EnsureListLoaded();
    const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QString &name : FieldNames())
        dlOrder->AddItem(name, icon, -1, 0);
    dlOrder->EndUpdate();
}

void TfmOrderBuilder::SetOrderText(const QString &text)
{
    const QList<TOrderByItem> items = ParseOrderText(text, *Database, FieldNames());
    dlOrder->BeginUpdate();
    LoadFields();
    QTreeWidget *right = dlOrder->RightList();
    for (const TOrderByItem &item : items) {
        dlOrder->SelectItem(item.FieldName);
        right->topLevelItem(right->topLevelItemCount() - 1)->setText(OrderColumn,
                                                                     item.Direction);
    }
    MakeOrderEditable();
    dlOrder->EndUpdate();
}

QString TfmOrderBuilder::DesignText() const
{
    QList<TOrderByItem> items;
    QTreeWidget *right = dlOrder->RightList();
    for (int i = 0; i < right->topLevelItemCount(); ++i)
        items.append({right->topLevelItem(i)->text(0), right->topLevelItem(i)->text(OrderColumn)});
    return BuildOrderText(items, *Database);
}

QString TfmOrderBuilder::GetOrderText() const
{
    return DesignViewActive() ? DesignText() : TrimRightBlanks(SQLEditFrame->Text());
}

bool TfmOrderBuilder::DesignViewActive() const
{
    return pcPages->currentWidget() == tsDesignView;
}

bool TfmOrderBuilder::SwitchToPage(int index)
{
    pcPages->setCurrentIndex(index);
    return pcPages->currentIndex() == index;
}

bool TfmOrderBuilder::pcPagesPageChanging(int newIndex)
{
    if (pcPages->widget(newIndex) == tsSqlView) {
        SQLEditFrame->SetText(DesignText());
        return true;
    }
    try {
        SetOrderText(SQLEditFrame->Text());
    } catch (const Exception &e) {
        ShowError(e.Message());
        return false;
    }
    return true;
}

bool TfmOrderBuilder::Execute(TCoreDatabase *database, ICoreFieldsOwner *object, QString &text)
{
    Database = database;
    SourceObject = object;
    LoadFields();
    SetOrderText(text);
    if (exec() != 1)
        return false;
    text = GetOrderText();
    return true;
}

bool ShowOrderBuilder(TCoreDatabase *database, ICoreFieldsOwner *object, QString &text)
{
    TfmOrderBuilder dialog;
    return dialog.Execute(database, object, text);
}
