#pragma once

// The "Data Sorting" dialog: edits the ORDER BY text of one exported table or view, as fields
// moved from "Available Fields" to "Order By Fields", each with its direction (design view),
// or typed (SQL view). Only lists of field names with ASC or DESC are shown in the design
// view; any other text stays on the SQL view.

#include "core/ui/BaseDialogF.h"

#include <QList>
#include <QString>
#include <QStringList>

class ICoreFieldsOwner;
class QPushButton;
class QTabWidget;
class TCoreDatabase;
class TSQLEditFrame;
class TcxDualListDestOrder;

/// One field of an ORDER BY list and its direction ("", "ASC" or "DESC").
struct TOrderByItem
{
    QString FieldName;
    QString Direction;
    bool operator==(const TOrderByItem &other) const = default;
};

/// Reads an ORDER BY text of field names (quoted as \a database quotes) with ASC or DESC,
/// separated by commas, a trailing comma allowed. Raises with "Unexpected token ..." for any
/// other text, and with "Unknown field ..." for a name that is not one of \a fields or comes
/// twice.
QList<TOrderByItem> ParseOrderText(const QString &text, const TCoreDatabase &database,
                                   const QStringList &fields);
/// The ORDER BY text of \a items: each name quoted by \a database, then " ASC" or " DESC".
QString BuildOrderText(const QList<TOrderByItem> &items, const TCoreDatabase &database);

class TfmOrderBuilder : public TfmBaseDialog
{
    Q_OBJECT
public:
    /// The column of the right list that holds each field's direction.
    static constexpr int OrderColumn = 2;

    explicit TfmOrderBuilder(QWidget *parent = nullptr);

    /// Shows the dialog for \a object of \a database; on OK \a text gets the new ORDER BY
    /// text. Raises, before showing anything, when the design view cannot read \a text.
    bool Execute(TCoreDatabase *database, ICoreFieldsOwner *object, QString &text);
    /// Every field back under "Available Fields", in the table's order.
    void LoadFields();
    /// Shows \a text in the lists; raises when it cannot.
    void SetOrderText(const QString &text);
    QString GetOrderText() const;
    bool DesignViewActive() const;
    /// Switches views as the user does; false when the design view refuses the text.
    bool SwitchToPage(int index);

    QTabWidget *pcPages = nullptr;
    QWidget *tsDesignView = nullptr;
    QWidget *tsSqlView = nullptr;
    TcxDualListDestOrder *dlOrder = nullptr;
    TSQLEditFrame *SQLEditFrame = nullptr;
    QPushButton *bHelp = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pcPagesPageChanging(int newIndex);
    void MakeOrderEditable();
    /// The ORDER BY text of the lists.
    QString DesignText() const;
    QStringList FieldNames() const;

    TCoreDatabase *Database = nullptr;
    ICoreFieldsOwner *SourceObject = nullptr;
    int m_page = 0;
};

/// Runs the dialog; true on OK, and only then \a text is replaced. Raises when the stored
/// text cannot be shown.
bool ShowOrderBuilder(TCoreDatabase *database, ICoreFieldsOwner *object, QString &text);
