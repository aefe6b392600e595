#pragma once

// The "Data Filter Builder": edits the WHERE condition of one exported table or view, drawn as
// nested AND, OR and NOT groups of conditions (design view) or typed (SQL view). A typed
// condition is parsed offline by the query builder and taken apart into the groups; a
// condition the groups cannot show stays on the SQL view, unchanged. Check Filter counts the
// rows the condition selects on the server.

#include "core/ui/BaseDialogF.h"

#include <QStringList>

#include <memory>

class ICoreFieldsOwner;
class QPushButton;
class QTabWidget;
class TBarManager;
class TCoreDatabase;
class TFilterControl;
class TFilterCriteriaGroup;
class TSQLEditFrame;
class TWorkConnection;

namespace Qb {
class TastNode;
class TSQLBuilder;
class TztBaseSyntaxProvider;
class TztQueryBuilder;
} // namespace Qb

class TfmDataFilterBuilder : public TfmBaseDialog
{
    Q_OBJECT
public:
    explicit TfmDataFilterBuilder(QWidget *parent = nullptr);
    ~TfmDataFilterBuilder() override;

    /// Shows the dialog for \a object of \a database; on OK \a filter gets the new text.
    bool Execute(TCoreDatabase *database, ICoreFieldsOwner *object, QString &filter);
    /// Everything Execute does before showing the dialog: the fields, the offline parser and
    /// \a filter in the design view, or in the SQL view when the design view cannot show it.
    void Prepare(TCoreDatabase *database, ICoreFieldsOwner *object, const QString &filter);
    /// Parses \a text and shows it in the design view; raises when it cannot.
    void LoadIntoDesigner(const QString &text);
    /// The condition of the active view.
    QString GetFilterText() const;
    bool DesignViewActive() const;
    /// Switches views as the user does; false when the design view refuses the text.
    bool SwitchToPage(int index);

    QTabWidget *pcPages = nullptr;
    QWidget *tsDesignView = nullptr;
    QWidget *tsSqlView = nullptr;
    TFilterControl *FilterControl = nullptr;
    TSQLEditFrame *SQLEditFrame = nullptr;
    /// Holds the SQL view's context menu.
    TBarManager *bmMain = nullptr;
    QPushButton *buCheck = nullptr;
    QPushButton *buClear = nullptr;
    QPushButton *bHelp = nullptr;
    QAction *aCheckFilter = nullptr;
    QAction *aClearFilter = nullptr;

private:
    void LoadFields();
    void CreateBuilder();
    void FreeBuilder();
    bool pcPagesPageChanging(int newIndex);
    /// The keyboard goes into the view shown (its first control; the editor of the SQL view).
    void FocusCurrentView();
    void aCheckFilterExecute();
    void aClearFilterExecute();
    QString QuoteWhereNeeded(const QString &name) const;

    TCoreDatabase *Database = nullptr;
    ICoreFieldsOwner *SourceObject = nullptr;
    /// Where Check Filter's count runs (a clone of Database, on a worker).
    std::unique_ptr<TWorkConnection> m_work;
    std::unique_ptr<Qb::TztQueryBuilder> Builder;
    Qb::TztBaseSyntaxProvider *m_provider = nullptr;
    int m_page = 0;
    bool m_switching = false;
};

/// Runs the dialog; true on OK, and only then \a filter is replaced.
bool ShowDataFilterBuilder(TCoreDatabase *database, ICoreFieldsOwner *object, QString &filter);

/// Takes a parsed condition apart into \a group: AND and OR into groups, NOT into a negated
/// group, comparisons of a field (one of \a fields, compared exactly) into conditions, and any
/// other condition into a condition holding its SQL text. Raises when a comparison of one of
/// the seven operators names no field.
void ConvertCondition(Qb::TastNode *expression, TFilterCriteriaGroup *group, bool root,
                      const QStringList &fields, Qb::TSQLBuilder *builder);
