/*
 * Keeps a filter as a tree of groups and conditions, shows it as rows of small editors and writes
 * it as SQL text. The criteria under m_root hold the state; the view is built from them by
 * RebuildView and holds nothing that must be read back. Each editor captures a raw pointer to its
 * node and writes user input straight into it. Changes to a value, field or operator only emit
 * Changed, while changes to groups or to the set of nodes go through Restructure, which also
 * queues a rebuild. FilterText walks the same tree, so it is up to date even before the rows are
 * redrawn.
 */
#include "wizard/FilterControl.h"

#include "core/system/NamedTexts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

QString FilterControlText(const char *name, const char *defaultText)
{
    return GetNamedText(QLatin1String(name), QString::fromUtf8(defaultText));
}

// Gives the wording for the operator list; the SQL spelling comes from FilterOperatorText. A value
// outside the enum gives an empty caption.
QString OperatorCaption(TFilterOperator op)
{
    switch (op) {
    case foEqual:
        return FilterControlText("sFilterOpEqual", "equals");
    case foNotEqual:
        return FilterControlText("sFilterOpNotEqual", "does not equal");
    case foLike:
        return FilterControlText("sFilterOpLike", "is like");
    case foGreater:
        return FilterControlText("sFilterOpGreater", "is greater than");
    case foGreaterOrEqual:
        return FilterControlText("sFilterOpGreaterOrEqual", "is greater than or equal to");
    case foLess:
        return FilterControlText("sFilterOpLess", "is less than");
    case foLessOrEqual:
        return FilterControlText("sFilterOpLessOrEqual", "is less than or equal to");
    }
    return {};
}

QString BoolOperatorCaption(TFilterBoolOperator op)
{
    switch (op) {
    case fboAnd:
        return FilterControlText("sFilterGroupAnd", "And");
    case fboOr:
        return FilterControlText("sFilterGroupOr", "Or");
    case fboNotAnd:
        return FilterControlText("sFilterGroupNotAnd", "Not And");
    case fboNotOr:
        return FilterControlText("sFilterGroupNotOr", "Not Or");
    }
    return {};
}

// The parent owns the button. The object name is not unique in the tree: group rows and condition
// rows both use "buRemove".
QToolButton *NewToolButton(QWidget *parent, const char *name, const QString &text,
                           const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

QString FilterOperatorText(TFilterOperator op)
{
    // Indexed by the enum value, so the order must match TFilterOperator: foGreaterOrEqual is 4
    // and picks ">=". A new operator needs its text at the same position.
    static const char *const texts[] = {"=", "<>", "LIKE", ">", ">=", "<", "<="};
    return QLatin1String(texts[op]);
}

// The new group is appended last and stays owned by Items; the returned pointer is for filling it
// and is valid until the group is removed.
TFilterCriteriaGroup *TFilterCriteriaGroup::AddGroup(TFilterBoolOperator op)
{
    auto group = std::make_unique<TFilterCriteriaGroup>();
    group->BoolOperator = op;
    group->Parent = this;
    TFilterCriteriaGroup *result = group.get();
    Items.push_back(std::move(group));
    return result;
}

// An empty fieldName makes the item a whole SQL condition: value is then written out alone and op
// is ignored.
TFilterCriteriaItem *TFilterCriteriaGroup::AddItem(const QString &fieldName, TFilterOperator op,
                                                   const QString &value,
                                                   const QString &displayValue)
{
    auto item = std::make_unique<TFilterCriteriaItem>();
    item->FieldName = fieldName;
    item->Operator = op;
    item->Value = value;
    item->DisplayValue = displayValue;
    item->Parent = this;
    // Taken before the move, since the unique_ptr is null afterwards.
    TFilterCriteriaItem *result = item.get();
    Items.push_back(std::move(item));
    return result;
}

// Looks only at direct children, so it has to be called on the node's own Parent; any other node
// leaves the list unchanged. The match is destroyed with everything below it, and pointers to it
// must not be used afterwards.
void TFilterCriteriaGroup::Remove(TFilterCriteriaNode *node)
{
    Items.erase(std::remove_if(Items.begin(), Items.end(),
                               [node](const auto &item) { return item.get() == node; }),
                Items.end());
}

namespace {

/// The group's text, bracketed unless it is the root; empty when it holds no condition.
QString GroupText(const TFilterCriteriaGroup &group, bool root,
                  const std::function<QString(const QString &)> &quoteName)
{
    // Works bottom up: each child gives its text or nothing, and the non-empty parts are joined.
    // An And root with a = 1 and an Or group of b > 2 and c < 3 gives "a = 1 AND (b > 2 OR c <
    // 3)".
    QStringList parts;
    bool singleGroup = false;
    for (const auto &node : group.Items) {
        QString part;
        if (auto *item = dynamic_cast<const TFilterCriteriaItem *>(node.get())) {
            // Trimming serves the test only; a value that is kept is written with its spaces.
            if (item->Value.trimmed().isEmpty())
                continue;   // a condition still without its value
            // The three-argument arg fills all places in one pass, so a value such as '%1' in a
            // LIKE condition is not taken for a placeholder.
            part = item->FieldName.isEmpty()
                       ? item->Value
                       : QStringLiteral("%1 %2 %3").arg(quoteName(item->FieldName),
                                                        FilterOperatorText(item->Operator),
                                                        item->Value);
        } else if (auto *inner = dynamic_cast<const TFilterCriteriaGroup *>(node.get())) {
            part = GroupText(*inner, false, quoteName);
            // Remembers that the first part is a group already standing in brackets. A negated one
            // starts with NOT, so it does not count. Later parts may leave the flag set or clear
            // it, which is why it is read only together with a part count of one.
            if (!part.isEmpty())
                singleGroup = parts.isEmpty() && !inner->Negated();
        }
        if (!part.isEmpty())
            parts.append(part);
    }
    // An empty result makes the enclosing group skip this one too, so nested groups without usable
    // conditions vanish and leave no "()" behind.
    if (parts.isEmpty())
        return {};
    const bool isOr = group.BoolOperator == fboOr || group.BoolOperator == fboNotOr;
    const QString joined = parts.join(isOr ? QLatin1String(" OR ") : QLatin1String(" AND "));
    // A group that holds one bracketed group needs no brackets of its own.
    const bool bracketed = parts.size() == 1 && singleGroup;
    // NOT must cover the whole joined text, even at the root. A Not And group holding only an Or
    // group of b > 2 and c < 3 gives "NOT (b > 2 OR c < 3)", without a second pair of brackets.
    if (group.Negated())
        return QStringLiteral("NOT ") + (bracketed ? joined : QLatin1Char('(') + joined
                                                                  + QLatin1Char(')'));
    if (root || bracketed)
        return joined;
    return QLatin1Char('(') + joined + QLatin1Char(')');
}

} // namespace

QString GetCriteriaText(const TFilterCriteriaGroup &root,
                        const std::function<QString(const QString &)> &quoteName)
{
    return GroupText(root, true, quoteName);
}

QString DescribeCriteria(const TFilterCriteriaGroup &group)
{
    // Indexed by the enum value, so the order must match TFilterBoolOperator.
    static const char *const ops[] = {"AND", "OR", "NOT AND", "NOT OR"};
    // Unlike GetCriteriaText this drops nothing and quotes nothing: conditions without a value and
    // empty groups stay visible. An And group with a > 1 and an empty Or group gives "AND(a > 1,
    // OR())".
    QStringList parts;
    for (const auto &node : group.Items) {
        if (auto *item = dynamic_cast<const TFilterCriteriaItem *>(node.get())) {
            parts.append(item->FieldName.isEmpty()
                             ? QStringLiteral("sql:") + item->Value
                             : QStringLiteral("%1 %2 %3").arg(item->FieldName,
                                                              FilterOperatorText(item->Operator),
                                                              item->Value));
        } else if (auto *inner = dynamic_cast<const TFilterCriteriaGroup *>(node.get())) {
            parts.append(DescribeCriteria(*inner));
        }
    }
    return QLatin1String(ops[group.BoolOperator]) + QLatin1Char('(')
           + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

// ---- the control --------------------------------------------------------------------------

TFilterControl::TFilterControl(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterControl"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tlCriteria = new QTreeWidget(this);
    tlCriteria->setObjectName(QStringLiteral("tlCriteria"));
    tlCriteria->setHeaderHidden(true);
    tlCriteria->setColumnCount(1);
    // The tree only lays out the rows; selection and keyboard focus are left to the editors inside
    // them.
    tlCriteria->setSelectionMode(QAbstractItemView::NoSelection);
    tlCriteria->setFocusPolicy(Qt::NoFocus);
    tlCriteria->setIndentation(24);
    tlCriteria->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(tlCriteria);
    // Names pass unchanged until SetNameQuoter is called; an empty std::function would throw when
    // FilterText calls it.
    m_quoteName = [](const QString &name) { return name; };
    RebuildView();
}

TFilterControl::~TFilterControl() = default;

// Does not touch rows already shown: their field lists change at the next rebuild.
void TFilterControl::SetFieldNames(const QStringList &names)
{
    m_fieldNames = names;
}

void TFilterControl::SetNameQuoter(const std::function<QString(const QString &)> &quoteName)
{
    m_quoteName = quoteName;
}

// Resets the root in place, so references from Root() stay valid while pointers to nodes below it
// do not. Changed is not emitted.
void TFilterControl::Clear()
{
    m_root.Items.clear();
    m_root.BoolOperator = fboAnd;
    if (m_updates == 0)
        RebuildView();
}

// Updates nest by count: two BeginUpdate calls need two EndUpdate calls before the view is
// rebuilt. A surplus call is ignored and cannot push the count below zero.
void TFilterControl::EndUpdate()
{
    if (m_updates > 0 && --m_updates == 0)
        RebuildView();
}

QString TFilterControl::FilterText() const
{
    return GetCriteriaText(m_root, m_quoteName);
}

void TFilterControl::Restructure()
{
    // Queued because the caller runs inside a signal of a button or menu belonging to a row that
    // the rebuild discards. Changed goes out first, so its receivers see the new criteria but
    // still the old rows.
    QMetaObject::invokeMethod(this, &TFilterControl::RebuildView, Qt::QueuedConnection);
    emit Changed();
}

void TFilterControl::RebuildView()
{
    // Painting is held back so that the emptied tree does not show between clearing and filling.
    tlCriteria->setUpdatesEnabled(false);
    tlCriteria->clear();
    AddGroupRow(nullptr, &m_root);
    tlCriteria->expandAll();
    tlCriteria->setUpdatesEnabled(true);
}

// Recursive, in the order of Items, so rows appear in the order in which the conditions are
// written. A null parent makes the top row, used for the root.
void TFilterControl::AddGroupRow(QTreeWidgetItem *parent, TFilterCriteriaGroup *group)
{
    auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tlCriteria);
    // The node already belongs to the tree here, which setItemWidget needs; the tree then owns the
    // editor.
    tlCriteria->setItemWidget(node, 0, GroupEditor(group));
    for (const auto &child : group->Items) {
        if (auto *item = dynamic_cast<TFilterCriteriaItem *>(child.get()))
            AddItemRow(node, item);
        else if (auto *inner = dynamic_cast<TFilterCriteriaGroup *>(child.get()))
            AddGroupRow(node, inner);
    }
}

void TFilterControl::AddItemRow(QTreeWidgetItem *parent, TFilterCriteriaItem *item)
{
    auto *node = new QTreeWidgetItem(parent);
    tlCriteria->setItemWidget(node, 0, ItemEditor(item));
}

QWidget *TFilterControl::GroupEditor(TFilterCriteriaGroup *group)
{
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("FilterGroup"));
    auto *layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *op = NewToolButton(editor, "buGroupOperator", BoolOperatorCaption(group->BoolOperator),
                             FilterControlText("sFilterGroupOperatorHint", "How the conditions combine"));
    op->setPopupMode(QToolButton::InstantPopup);
    QFont bold = op->font();
    bold.setBold(true);
    op->setFont(bold);
    auto *ops = new QMenu(op);
    // The root has no Parent, so it also gets no remove button below.
    const bool root = group == &m_root;
    for (TFilterBoolOperator choice : {fboAnd, fboOr, fboNotAnd, fboNotOr}) {
        if (root && (choice == fboNotAnd || choice == fboNotOr))
            continue;   // a negation is a group of its own
        ops->addAction(BoolOperatorCaption(choice), this, [this, group, choice] {
            group->BoolOperator = choice;
            Restructure();
        });
    }
    op->setMenu(ops);
    layout->addWidget(op);

    auto *add = NewToolButton(editor, "buAdd", QStringLiteral("+"),
                              FilterControlText("sFilterAddHint", "Add a condition or a group"));
    add->setPopupMode(QToolButton::InstantPopup);
    auto *adds = new QMenu(add);
    adds->addAction(FilterControlText("sFilterAddCondition", "Add Condition"), this, [this, group] {
        // With no field names, value(0) is an empty string and the new row becomes an SQL
        // condition instead. Its value is empty either way, so FilterText stays the same until
        // something is typed.
        group->AddItem(m_fieldNames.value(0), foEqual, QString(), QString());
        Restructure();
    });
    adds->addAction(FilterControlText("sFilterAddGroup", "Add Group"), this, [this, group] {
        // The group starts with one condition, so the user has a row to fill in at once.
        group->AddGroup(fboAnd)->AddItem(m_fieldNames.value(0), foEqual, QString(), QString());
        Restructure();
    });
    add->setMenu(adds);
    layout->addWidget(add);
    if (!root) {
        auto *remove = NewToolButton(editor, "buRemove", QStringLiteral("\u00d7"),
                                     FilterControlText("sFilterRemoveGroupHint", "Remove the group"));
        connect(remove, &QToolButton::clicked, this, [this, group] {
            // This destroys the group, so nothing after it may use the pointer; Restructure works
            // on the control alone.
            group->Parent->Remove(group);
            Restructure();
        });
        layout->addWidget(remove);
    }
    if (root && group->Items.empty()) {
        layout->addWidget(new QLabel(FilterControlText("sFilterEmpty", "No conditions: every row is "
                                                          "exported. Press + to add one."),
                                     editor));
    }
    layout->addStretch(1);
    return editor;
}

QWidget *TFilterControl::ItemEditor(TFilterCriteriaItem *item)
{
    auto *editor = new QWidget;
    editor->setObjectName(QStringLiteral("FilterItem"));
    auto *layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 1, 0, 1);
    // An SQL condition shows its Value, as its text is all there is; a field condition shows
    // DisplayValue, which may differ from the SQL until it is edited.
    auto *value = new QLineEdit(item->FieldName.isEmpty() ? item->Value : item->DisplayValue,
                                editor);
    value->setObjectName(QStringLiteral("edValue"));
    if (item->FieldName.isEmpty()) {
        // A condition the tree cannot take apart stays whole, as its SQL text.
        auto *label = new QLabel(FilterControlText("sFilterSqlCondition", "SQL condition:"), editor);
        layout->addWidget(label);
        layout->addWidget(value, 1);
    } else {
        auto *field = new QComboBox(editor);
        field->setObjectName(QStringLiteral("cbField"));
        field->addItems(m_fieldNames);
        // A field that is not offered is added to this row's list; otherwise the box would show
        // another field than the one the condition uses.
        if (!m_fieldNames.contains(item->FieldName))
            field->addItem(item->FieldName);
        field->setCurrentText(item->FieldName);
        // Connected after the current text is set, so building the row does not emit Changed.
        connect(field, &QComboBox::currentTextChanged, this, [this, item](const QString &text) {
            item->FieldName = text;
            emit Changed();
        });
        auto *op = new QComboBox(editor);
        op->setObjectName(QStringLiteral("cbOperator"));
        // Fills the list in enum order from foEqual, which is 0, so the list index and the
        // operator value are the same number in both directions.
        for (int i = foEqual; i <= foLessOrEqual; ++i)
            op->addItem(OperatorCaption(TFilterOperator(i)));
        op->setCurrentIndex(item->Operator);
        connect(op, &QComboBox::currentIndexChanged, this, [this, item](int index) {
            item->Operator = TFilterOperator(index);
            emit Changed();
        });
        value->setPlaceholderText(FilterControlText("sFilterValueHint", "value as SQL, e.g. 10 or 'text'"));
        layout->addWidget(field);
        layout->addWidget(op);
        layout->addWidget(value, 1);
    }
    // textEdited fires for user input only. The typed text replaces both values, so a separate
    // display text is lost with the first edit. There is no Restructure here, as a rebuild would
    // take the line edit away during typing.
    connect(value, &QLineEdit::textEdited, this, [this, item](const QString &text) {
        item->Value = text;
        item->DisplayValue = text;
        emit Changed();
    });
    auto *remove = NewToolButton(editor, "buRemove", QStringLiteral("\u00d7"),
                                 FilterControlText("sFilterRemoveConditionHint", "Remove the condition"));
    connect(remove, &QToolButton::clicked, this, [this, item] {
        item->Parent->Remove(item);
        Restructure();
    });
    layout->addWidget(remove);
    return editor;
}
