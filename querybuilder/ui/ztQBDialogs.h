#pragma once

// The dialogs of the query builder: adding objects of the metadata container, a link's
// properties (which side keeps all rows, the join expression), a data source's alias, and
// the argument list of a procedure used in FROM. Each has a form localizer whose paths are
// its widgets' object names. Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"
#include "querybuilder/ui/ztQBPropertiesForm.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

namespace Qb {

class TztLink;
class TztDatasource;
class TztMetadataObject;
class TastNode;

class TztAddObjectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TztAddObjectForm(TztQueryBuilder *queryBuilder, QWidget *parent = nullptr);
    ~TztAddObjectForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }
    QComboBox *Schemas() const { return m_schemas; }
    QTabWidget *Pages() const { return m_pages; }
    QListWidget *List(int kind) const { return m_lists[kind]; }
    QPushButton *AddButton() const { return m_add; }

    void ApplyOptions();
    void FillSchemas();
    void FillLists();
    /// Adds the selected objects of the active page to the active union part.
    void AddSelected();
    /// Shows the dialog as the options say (modal: returns when it closes).
    void ShowDialog();
    static TztMetadataObject *ObjectOf(const QListWidgetItem *item);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void UpdateAddButton();
    bool PassesFilter(TztMetadataObject *object, QStringList &relative) const;
    void OptionsChanged(TztObject *sender);
    TztQueryBuilder *m_queryBuilder;
    /// Null once the query builder is gone (its options with it).
    QPointer<TztQueryBuilder> m_alive;
    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    QComboBox *m_schemas;
    QTabWidget *m_pages;
    QWidget *m_pageWidgets[4];
    QListWidget *m_lists[4];
    QPushButton *m_add;
    std::vector<QStringList> m_entries;   ///< filter entries: database parts, then schema
    bool m_filling = false;
    bool m_saving = false;
};

class TztLinkPropsForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztLinkPropsForm(QWidget *parent = nullptr);
    ~TztLinkPropsForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }
    QCheckBox *AllFromLeft() const { return m_allLeft; }
    QCheckBox *AllFromRight() const { return m_allRight; }
    QLineEdit *Expression() const { return m_expression; }
    void LoadFromObject() override;
    void SaveToObject() override;
    void ValidateInput() override;
    static const TztQBPropertiesFormClass Class;

private:
    TztLink *m_link = nullptr;
    TastNode *m_parsed = nullptr;
    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    QLineEdit *m_leftObject;
    QLineEdit *m_rightObject;
    QCheckBox *m_allLeft;
    QCheckBox *m_allRight;
    QWidget *m_expressionPanel;
    QLineEdit *m_expression;
};

class TztDatasourcePropsForm : public TztQBPropertiesForm
{
    Q_OBJECT
public:
    explicit TztDatasourcePropsForm(QWidget *parent = nullptr);
    ~TztDatasourcePropsForm() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }
    QLineEdit *Alias() const { return m_alias; }
    QLineEdit *Object() const { return m_object; }
    void LoadFromObject() override;
    void SaveToObject() override;
    static const TztQBPropertiesFormClass Class;

private:
    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    QLineEdit *m_object;
    QLineEdit *m_alias;
};

class TztProcedureParams : public QDialog
{
    Q_OBJECT
public:
    explicit TztProcedureParams(QWidget *parent = nullptr);
    ~TztProcedureParams() override;
    TztQBLocalizerForm *Localizer() const { return m_localizer.get(); }
    QLineEdit *Params() const { return m_params; }
    /// Shows the dialog for \a procedureName; the modal result.
    int ShowProcedureParams(const QString &procedureName);
    /// The name, "(", the typed arguments, ")".
    QString GetCallText() const;

private:
    std::unique_ptr<TztQBLocalizerForm> m_localizer;
    QLabel *m_name;
    QLineEdit *m_params;
    QLabel *m_bracket;
};

/// The window library's dialogs for the model.
class TztQBDialogFactory : public IztDialogFactory
{
public:
    bool ShowAddObjectDialog(TztQueryBuilder *queryBuilder,
                             TztUnionSubQuery *unionSubQuery) override;
    bool EditProcedureParameters(TztQueryBuilderControlOwner *owner,
                                 const QString &procedureName, QString &parameters) override;
    const TztQBPropertiesFormClass *LinkPropertiesForm(TztLink *link) override;
    const TztQBPropertiesFormClass *DatasourcePropertiesForm(TztDatasource *source) override;
    /// The add-object dialog of a query builder (made on first use), nil for none.
    static TztAddObjectForm *AddObjectFormOf(TztQueryBuilder *queryBuilder, bool create);
    static void FreeAddObjectForm(TztQueryBuilder *queryBuilder);
};

} // namespace Qb
