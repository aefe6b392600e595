#pragma once

// The dual list: available items on the left, chosen ones on the right, four buttons between
// them. Items keep a running number from the moment they are added, and both lists show them
// in that order (unless sorted by text), so an item moved back returns to its first place.
// Items may sit under group nodes (objects under their schema). Moves happen by the buttons,
// a double click, a drag from the other list (a private MIME type: drops from anywhere else
// are refused) and Return in a list. The data of an item is the caller's number, never owned.
// With CustomDraw (the default) the control colours the lists' cells itself: a selection in
// the list that has the keyboard focus is light, one in the other list dim (CellColors).

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDualListTree;

enum TdlVisibleBtn { btAddAll = 1, btAddSelected = 2, btRemoveSelected = 4, btRemoveAll = 8 };
enum TdlBtnOptions { boGlyph, boText };

class TcxCustomDualList : public QWidget
{
    Q_OBJECT
public:
    explicit TcxCustomDualList(QWidget *parent = nullptr);
    ~TcxCustomDualList() override;

    /// A group node on the left; returns its group index.
    int AddGroup(const QString &text, const QIcon &icon = QIcon());
    /// An item on the left, under the group \a groupIndex (-1: none); returns its node.
    QTreeWidgetItem *AddItem(const QString &text, const QIcon &icon, int groupIndex,
                             qint64 data);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    /// Moves the items named \a text (in the group \a groupIndex, -1 any group; a group node
    /// of that name moves with its items) to the right; true when anything moved.
    bool SelectItem(const QString &text, int groupIndex = -1);
    /// SelectItem (any group) of every text in one move: a project's whole choice at once.
    bool SelectItems(const QStringList &texts);
    /// Items on the right, group nodes not counted.
    int GetSelectedCount() const;

    /// One chosen item, as the right enumerator yields it.
    struct TItem
    {
        QString Text;
        int GroupIndex = -1;
        qint64 Data = 0;
    };
    /// The chosen items in list order (groups stepped into).
    QList<TItem> RightItems() const;

    void SetLeftCaption(const QString &caption);
    void SetRightCaption(const QString &caption);
    void SetCenterAlign(bool value);
    void SetBtnOptions(TdlBtnOptions value);
    /// A set of TdlVisibleBtn.
    void SetVisibleBtns(int value);
    void SetButtonCaptions(const QStringList &captions);
    int BtnsWidth() const;
    void SetBtnsWidth(int width);
    bool CustomDraw() const { return m_customDraw; }
    /// Off: the lists take the style's own selection colours.
    void SetCustomDraw(bool value);

    /// The colours of selected cells under CustomDraw, from the control's palette: the
    /// window colour is the lists' Base, the highlight colour Highlight, the button-face
    /// colour Button, and the inactive-border colour (no palette of this platform has one)
    /// Window, the colour frames and backgrounds of windows are drawn in. Every cell's text
    /// keeps the window-text colour (Text), selected or not.
    struct TCellColors
    {
        QColor Focused;     ///< a selection in the list that has the keyboard focus
        QColor Unfocused;   ///< a selection in the other list
    };
    static TCellColors CellColors(const QPalette &palette);
    QStringList GroupNames() const { return m_groups; }
    bool GroupView() const { return !m_groups.isEmpty(); }

    QTreeWidget *LeftList() const;
    QTreeWidget *RightList() const;
    QPushButton *Button(int index) const { return m_buttons[index]; }

    /// The move by button \a index (0 add all, 1 add selected, 2 remove selected, 3 remove
    /// all).
    void ButtonClick(int index);
    /// Moves what passes \a filter (or everything with \a all) from \a source to \a dest;
    /// true when anything was copied.
    bool MoveNodes(QTreeWidget *source, QTreeWidget *dest,
                   const std::function<bool(QTreeWidgetItem *)> &filter, bool all);
    /// Moves the selected or focused items of \a source to the other list.
    bool MoveSelected(QTreeWidget *source);

signals:
    /// For each node copied into a list by a move (group nodes too).
    void OnAddItem(const QString &item, int groupIndex);
    /// Once after every move that copied anything, in either direction.
    void OnItemAdded();
    void OnClick();

protected:
    /// The width shared by the lists and the move buttons (the whole control; a list with
    /// buttons of its own beside the right list gives less).
    virtual int GetListsWidth() const { return width(); }
    virtual void UpdateLayout();
    virtual void UpdateButtons();
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

    QList<QPushButton *> m_buttons;

private:
    friend class TDualListTree;
    QTreeWidgetItem *CopyNode(QTreeWidgetItem *node, QTreeWidget *dest,
                              QTreeWidgetItem *parent);
    QTreeWidgetItem *Counterpart(QTreeWidgetItem *node, QTreeWidget *dest);
    void ApplyButtons();
    void SetGroupView(bool on);
    /// Gives each list the selection colour that its focus calls for (CustomDraw).
    void UpdateCellColors();
    /// The list that has the keyboard focus (nullptr: neither); repaints both.
    void SetFocusedList(QTreeWidget *list);

    TDualListTree *m_left = nullptr;
    TDualListTree *m_right = nullptr;
    QStringList m_groups;
    QStringList m_captions;
    qint64 m_counter = 0;
    int m_visible = btAddAll | btAddSelected | btRemoveSelected | btRemoveAll;
    TdlBtnOptions m_btnOptions = boGlyph;
    bool m_centerAlign = false;
    int m_updates = 0;
    bool m_leftSorting = true;
    bool m_rightSorting = true;
    bool m_customDraw = true;
    QTreeWidget *m_focusedList = nullptr;
};

/// The dual list of the objects page: optionally sorted by text.
class TcxDualList : public TcxCustomDualList
{
    Q_OBJECT
public:
    explicit TcxDualList(QWidget *parent = nullptr);
    void SetSorted(bool sorted);
    bool Sorted() const { return m_sorted; }

private:
    bool m_sorted = false;
};
