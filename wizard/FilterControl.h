#pragma once

// The filter control of the data filter builder: criteria made of nested AND, OR and NOT
// groups holding conditions (a field, a comparison operator and a value written as SQL, or a
// whole condition kept as its SQL text), shown and edited as a tree, and written as the text
// that follows WHERE.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

enum TFilterOperator { foEqual, foNotEqual, foLike, foGreater, foGreaterOrEqual, foLess,
                       foLessOrEqual };
/// The SQL text of an operator ("=", "<>", "LIKE", ">", ">=", "<", "<=").
QString FilterOperatorText(TFilterOperator op);

enum TFilterBoolOperator { fboAnd, fboOr, fboNotAnd, fboNotOr };

class TFilterCriteriaGroup;

class TFilterCriteriaNode
{
public:
    virtual ~TFilterCriteriaNode() = default;
    TFilterCriteriaGroup *Parent = nullptr;
};

/// A condition. Without a field it is a whole condition kept as its SQL text (Value).
class TFilterCriteriaItem : public TFilterCriteriaNode
{
public:
    QString FieldName;
    TFilterOperator Operator = foEqual;
    QString Value;          ///< SQL text: a literal, a name, an expression
    QString DisplayValue;
};

class TFilterCriteriaGroup : public TFilterCriteriaNode
{
public:
    TFilterBoolOperator BoolOperator = fboAnd;
    std::vector<std::unique_ptr<TFilterCriteriaNode>> Items;

    TFilterCriteriaGroup *AddGroup(TFilterBoolOperator op);
    TFilterCriteriaItem *AddItem(const QString &fieldName, TFilterOperator op,
                                 const QString &value, const QString &displayValue);
    void Remove(TFilterCriteriaNode *node);
    bool Negated() const { return BoolOperator == fboNotAnd || BoolOperator == fboNotOr; }
};

/// The criteria as one line of text: groups bracketed, NOT as "NOT (...)", conditions without a
/// value left out; \a quoteName writes a field name as the condition needs it.
QString GetCriteriaText(const TFilterCriteriaGroup &root,
                        const std::function<QString(const QString &)> &quoteName);
/// The criteria in a form tests and messages can compare: "AND(a > 1, OR(...), sql:...)".
QString DescribeCriteria(const TFilterCriteriaGroup &group);

class TFilterControl : public QWidget
{
    Q_OBJECT
public:
    explicit TFilterControl(QWidget *parent = nullptr);
    ~TFilterControl() override;

    /// The fields offered to new conditions, in order.
    void SetFieldNames(const QStringList &names);
    const QStringList &FieldNames() const { return m_fieldNames; }
    /// Writes field names into the text (quoting where the server needs it).
    void SetNameQuoter(const std::function<QString(const QString &)> &quoteName);

    TFilterCriteriaGroup &Root() { return m_root; }
    void Clear();
    void BeginUpdate() { ++m_updates; }
    /// Ends an update; the last one rebuilds the view from the criteria.
    void EndUpdate();
    /// Rebuilds the tree from the criteria.
    void RebuildView();
    QString FilterText() const;

    QTreeWidget *tlCriteria = nullptr;

signals:
    void Changed();

private:
    void AddGroupRow(QTreeWidgetItem *parent, TFilterCriteriaGroup *group);
    void AddItemRow(QTreeWidgetItem *parent, TFilterCriteriaItem *item);
    QWidget *GroupEditor(TFilterCriteriaGroup *group);
    QWidget *ItemEditor(TFilterCriteriaItem *item);
    /// Rebuilds the view after the current event (the editor that asked goes with it).
    void Restructure();

    TFilterCriteriaGroup m_root;
    QStringList m_fieldNames;
    std::function<QString(const QString &)> m_quoteName;
    int m_updates = 0;
};
