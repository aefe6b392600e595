/*
 * Draws one data source as a window on the query canvas and turns mouse and key input on it into
 * changes of the query. The window is a graphics widget with a hand-painted frame, and a proxy
 * widget inside it holds the field list, whose rows map to metadata fields, a row without a field
 * standing for the star. A click on a row edits the select list of the union member the data
 * source belongs to, and the check marks are then set back from the data source. A field dragged
 * from one window's list and dropped on a row of another creates a link, with FieldDragOver
 * deciding and FieldDrop acting. Attach must load the rows before it fits the size and sets the
 * check marks, since both work on the rows. A move, a resize or a scroll ends in MovedOrScrolled,
 * which makes the link lines follow.
 */
#include "querybuilder/ui/ztQBDatasourceControl.h"

#include "querybuilder/control/ztQBDatasources.h"
#include "querybuilder/control/ztQBLinks.h"
#include "querybuilder/control/ztQBOptions.h"
#include "querybuilder/control/ztQBSelectItem.h"
#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/control/ztQueryBuilder.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztQBUtils.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztSyntaxProvider.h"
#include "querybuilder/ui/ztQBDragData.h"
#include "querybuilder/ui/ztQBLinkControl.h"
#include "querybuilder/ui/ztQBWorkArea.h"

#include <QApplication>
#include <QDrag>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <cmath>

namespace Qb {

namespace {

// The outer bounds exceed the inner geometry by these margins: 2 * 3 = 6 across and 2 * 3 + 18 =
// 24 down. GetBounds and SetBounds speak of the outer rectangle, resize() and geometry() of the
// inner one.
constexpr int kFrame = 3;       // the window's frame on every side
constexpr int kCaption = 18;    // the small caption bar
constexpr int kButton = 14;     // a caption button, themed size

} // namespace

// ---- field list -----------------------------------------------------------------------------

TztQueryBuilderDatasourceFieldsList::TztQueryBuilderDatasourceFieldsList(
    TztQueryBuilderDataSourceControl *window)
    : m_window(window)
{
    setObjectName(QStringLiteral("FieldsList"));
    // Without a frame the list's frameWidth() is 0, which keeps the height sums in MinHeight and
    // GetContentHeight down to the rows and their constants.
    setFrameStyle(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own item drag stays off because mouseMoveEvent starts the drag itself, with its own
    // data and after asking the event handler.
    setDragEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Builds the text of the type column. The metadata type name goes first, in lower case, with a
// length or a precision behind it; without a name the text comes from the general field type. The
// letter case option is applied last, so it covers the whole text.
QString TztQueryBuilderDatasourceFieldsList::TypeText(const TztMetadataField *field) const
{
    TztQueryBuilder *qb = m_window->QueryBuilder();
    QString text;
    if (!field->FieldTypeName.isEmpty()) {
        text = field->FieldTypeName.toLower();
        TztBaseSyntaxProvider *p = qb ? qb->SQLContext()->SyntaxProvider() : nullptr;
        // Precision wins over size where the syntax provider knows the type as numeric: precision
        // 10 and scale 2 turn "numeric" into "numeric(10,2)". Otherwise a size other than 0 is
        // added, as in "varchar(50)", unless the provider says the type takes no length. Without a
        // provider the size branch alone can apply.
        if (field->Precision != 0 && p && p->IsNumericTypeWithPrecision(text))
            text += QStringLiteral("(%1,%2)").arg(field->Precision).arg(field->Scale);
        else if (field->Size != 0 && !(p && p->IsTypeWithoutLength(text)))
            text += QStringLiteral("(%1)").arg(field->Size);
    } else {
        text = FieldTypeToDisplayName(field->FieldType);
    }
    // An empty text has to leave here, because the capitalize case below writes to text[0].
    if (!qb || text.isEmpty())
        return text;
    switch (qb->FieldsListOptions()->TypeColumnOptions()->FieldTypeCase()) {
    // Changes the first letter alone: "numeric(10,2)" becomes "Numeric(10,2)".
    case ftcCapitalize: text[0] = text[0].toUpper(); break;
    case ftcLowerCase: text = text.toLower(); break;
    case ftcUpperCase: text = text.toUpper(); break;
    default: break;
    }
    return text;
}

// Paints the background and the check box, then walks the configured columns from left to right,
// with x as the running left edge. A column's width is worked out per row from its options and its
// text, so columns with no fixed width need not line up between rows.
void TztQueryBuilderDatasourceFieldsList::DrawItem(QPainter *painter, int index,
                                                   const QRect &rect, bool selected)
{
    QListWidgetItem *it = item(index);
    TztQueryBuilder *qb = m_window->QueryBuilder();
    if (!it || !qb)
        return;
    painter->save();
    const QColor base = qb->TableColor().isValid() ? qb->TableColor() : palette().base().color();
    painter->fillRect(rect, selected ? palette().highlight().color() : base);
    const QSize box = GetCheckBoxSize();
    // Two states are enough here: anything but Qt::Checked is drawn as an empty box.
    const int state = it->checkState() == Qt::Checked ? 1 : 0;
    DrawCheckBox(painter, QRect(rect.left() + 1, rect.top(), box.width(), rect.height()), state,
                 isEnabled());
    // Columns start one pixel past the strip in which the mouse handlers treat a click as a
    // toggle. With a box 13 wide and a row starting at 0, x from 0 to 15 toggles and the first
    // column begins at 16. Change this offset and the "+ 2" in the mouse handlers together.
    int x = rect.left() + box.width() + 3;
    TztMetadataField *field = FieldOf(it);
    TztFieldsListOptions *options = qb->FieldsListOptions();
    for (TztFieldsListBaseColumnOptions *column : options->Columns()) {
        if (!column->Visible())
            continue;
        const int margin = column->Margin();
        if (column == options->MarkColumnOptions()) {
            const QImage &icon = options->MarkColumnOptions()->PKIcon();
            const int w = column->Width() != 0 ? column->Width() : icon.width();
            // With neither a set width nor an icon the column takes no room at all.
            if (w == 0)
                continue;
            if (field && field->PrimaryKey && !icon.isNull())
                painter->drawImage(x + (w - icon.width()) / 2 + margin,
                                   rect.top() + (rect.height() - icon.height()) / 2, icon);
            // The column's width is used up even when the row is no primary key, so the names of
            // key and plain fields start at the same x.
            x += w;
            continue;
        }
        // Nothing checks this cast. It relies on the mark column, handled above, being the one
        // column that is not a text column; another kind of column needs its own branch before
        // this line.
        auto *textColumn = static_cast<TztFieldsListBaseTextColumnOptions *>(column);
        QString text;
        int style = textColumn->FontStyle();
        QColor color = textColumn->FontColor();
        if (column == options->NameColumnOptions()) {
            // A row without a field is the star row. It shows "*" in the name column and stays
            // empty in the type and description columns.
            if (!field)
                text = QStringLiteral("*");
            else if (qb->UseAltNames() && !field->AltName.isEmpty())
                text = field->AltName;
            else
                text = field->NameStrNotQuoted();
            // Primary key fields replace both style and colour of the name column; an invalid key
            // colour falls back to the palette's text colour further down.
            if (field && field->PrimaryKey) {
                style = options->NameColumnOptions()->PKFontStyle();
                color = options->NameColumnOptions()->PKFontColor();
            }
        } else if (column == options->TypeColumnOptions()) {
            text = field ? TypeText(field) : QString();
        } else if (field) {
            text = options->DescriptionColumnOptions()->ShowLongDescription()
                       ? field->LongDescription
                       : field->ShortDescription;
        }
        // Prefix and suffix are left off an empty text, so a field without a description does not
        // show bare brackets or separators.
        if (!text.isEmpty())
            text = textColumn->Prefix() + text + textColumn->Suffix();
        QFont font = qb->TableFont();
        // The style is a set of bits, so bold and underline, for example, can hold together.
        font.setBold(style & fsBold);
        font.setItalic(style & fsItalic);
        font.setUnderline(style & fsUnderline);
        font.setStrikeOut(style & fsStrikeOut);
        painter->setFont(font);
        const int textWidth = text.isEmpty() ? 0 : painter->fontMetrics().horizontalAdvance(text);
        int w;
        // The name column treats its width as a minimum, the others as a fixed value with 0
        // meaning "fit the text". With text 40 wide and margin 2, a name column of width 60 takes
        // 62 and one of width 0 takes 42; another column takes 60 or 43. Empty text in a column of
        // width 0 takes nothing.
        if (column == options->NameColumnOptions())
            w = qMax(textWidth, column->Width()) + margin;
        else
            w = column->Width() != 0 ? column->Width() : (text.isEmpty() ? 0 : textWidth + margin + 1);
        if (!text.isEmpty()) {
            painter->setPen(selected ? palette().highlightedText().color()
                            : color.isValid() ? color
                                              : palette().text().color());
            // The rectangle reaches to the right edge of the row, and qMax stops its width from
            // going negative once earlier columns have used up the space.
            painter->drawText(QRect(x + margin, rect.top(), qMax(0, rect.right() - x - margin),
                                    rect.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        }
        x += w;
    }
    painter->restore();
}

// Toggles a row by editing the select list; the box itself is not touched here. The wanted state
// is the opposite of the box shown, the item is added or removed, and UpdateFieldChecks then
// brings the boxes in line, also after an error. When a handler refuses, the method returns early,
// which is fine because no box has changed. The data source is fetched from the window again at
// the end instead of reusing ds, as handlers and the edit have run in between.
void TztQueryBuilderDatasourceFieldsList::ClickCheck(int row)
{
    QListWidgetItem *it = item(row);
    TztDatasource *ds = m_window->Datasource();
    TztQueryBuilder *qb = m_window->QueryBuilder();
    if (!it || !ds || !qb || !ds->UnionSubQuery())
        return;
    const bool checked = it->checkState() != Qt::Checked;
    TztMetadataField *field = FieldOf(it);
    TztSelectList *list = ds->UnionSubQuery()->SelectList();
    try {
        qb->SelectInStructureTree(ds);
        if (checked) {
            if (!qb->DoDatasourceFieldAdding(ds, field))
                return;
            TztSelectItem *selectItem = nullptr;
            {
                // The inner block ends the lock before DoDatasourceFieldAdded runs, so the event
                // sees the finished edit outside the lock. The removal below is built the same
                // way.
                TztUpdateLock lock(list);
                // The star row has no field and passes a null name, for adding, finding and
                // removing alike.
                const TSQLQualifiedName *name = field ? field->Name() : nullptr;
                // An item that exists already, perhaps one without output, is reused and switched
                // to output, so checking a box does not add a second item for the same field.
                selectItem = list->FindFieldItem(ds, name);
                if (!selectItem)
                    selectItem = list->AddFieldItem(ds, name);
                selectItem->SetOutput(true);
            }
            qb->DoDatasourceFieldAdded(ds, field, selectItem);
        } else {
            if (!qb->DoDatasourceFieldRemoving(ds, field))
                return;
            {
                TztUpdateLock lock(list);
                list->RemoveFieldItems(ds, field ? field->Name() : nullptr);
            }
            qb->DoDatasourceFieldRemoved(ds, field);
        }
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
    // The model's check marks are the truth: the box shows them again.
    if (m_window->Datasource())
        m_window->Datasource()->UpdateFieldChecks();
}

// Adds the current row to the select list without looking for an existing item, unlike ClickCheck.
// A double click on a field that is already selected therefore adds it once more.
void TztQueryBuilderDatasourceFieldsList::AddSelectedField()
{
    QListWidgetItem *it = currentItem();
    TztDatasource *ds = m_window->Datasource();
    TztQueryBuilder *qb = m_window->QueryBuilder();
    if (!it || !ds || !qb || !ds->UnionSubQuery())
        return;
    TztMetadataField *field = FieldOf(it);
    try {
        if (!qb->DoDatasourceFieldAdding(ds, field))
            return;
        TztSelectList *list = ds->UnionSubQuery()->SelectList();
        TztSelectItem *selectItem = nullptr;
        {
            TztUpdateLock lock(list);
            selectItem = list->AddFieldItem(ds, field ? field->Name() : nullptr);
            selectItem->SetOutput(true);
        }
        qb->DoDatasourceFieldAdded(ds, field, selectItem);
    } catch (const std::exception &e) {
        ShowQBError(this, e);
    }
}

// Activates the window first, whichever button is pressed. A left press makes the row under it
// current, which mouseMoveEvent and AddSelectedField rely on. In the check box strip it toggles
// and stops there; ClickCheck selects the data source in the structure tree itself, while other
// presses get that done below.
void TztQueryBuilderDatasourceFieldsList::mousePressEvent(QMouseEvent *event)
{
    m_window->ActivateWindow();
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (event->button() == Qt::LeftButton) {
        // Remembers where a drag may start. An x below 0 means that no drag can start, the state a
        // release, a move without the left button and a started drag go back to.
        m_pressPos = pos;
        if (index.isValid()) {
            setCurrentRow(index.row());
            if (pos.x() <= GetCheckBoxSize().width() + 2) {
                ClickCheck(index.row());
                event->accept();
                return;
            }
        }
    }
    if (m_window->Datasource() && m_window->QueryBuilder())
        m_window->QueryBuilder()->SelectInStructureTree(m_window->Datasource());
    QListWidget::mousePressEvent(event);
}

// Starts a field drag once the pointer has gone far enough from the press. The base class is not
// called, so moving with the button held does not run the list's own selection.
void TztQueryBuilderDatasourceFieldsList::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        m_pressPos = QPoint(-1, -1);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    // Distances are compared squared, which saves the root. With a threshold of 10, a move by (6,
    // 8) gives 100 and does not start a drag yet, while (7, 8) gives 113 and does.
    const QPoint d = pos - m_pressPos;
    if (m_pressPos.x() < 0 || !currentItem()
        || d.x() * d.x() + d.y() * d.y() <= threshold * threshold)
        return;
    TztDatasource *ds = m_window->Datasource();
    TztQueryBuilder *qb = m_window->QueryBuilder();
    if (!ds || !qb)
        return;
    bool allow = true;
    if (qb->OnBeforeDatasourceFieldDrag)
        qb->OnBeforeDatasourceFieldDrag(qb, ds->UnionSubQuery(), ds, FieldOf(currentItem()),
                                        allow);
    // Cleared before the answer is looked at, so a refused drag is not offered to the handler
    // again on the next move but only after a new press.
    m_pressPos = QPoint(-1, -1);
    if (!allow)
        return;
    // The data carries the source list and a row number instead of the field itself; FieldDragOver
    // and FieldDrop look the field up from these two. The drag object takes ownership of the data
    // in setMimeData.
    auto *data = new TztQBDragData(TztQBDragData::dkField, this);
    data->Row = currentRow();
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
}

void TztQueryBuilderDatasourceFieldsList::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPos = QPoint(-1, -1);
    QListWidget::mouseReleaseEvent(event);
}

// Splits a double click by the same strip as the single press: on the box it toggles, to the right
// of it the current row, set by the first press, is added to the select list.
void TztQueryBuilderDatasourceFieldsList::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton
        && event->position().toPoint().x() <= GetCheckBoxSize().width() + 2) {
        // A second click on the box toggles again, as two single clicks would.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid())
            ClickCheck(index.row());
        return;
    }
    ++HandledDoubleClicks;
    AddSelectedField();
}

void TztQueryBuilderDatasourceFieldsList::keyPressEvent(QKeyEvent *event)
{
    // Delete removes the whole data source, not a field. It must come without modifiers and with
    // no mouse button down, so it cannot strike in the middle of a drag.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier
        && QGuiApplication::mouseButtons() == Qt::NoButton) {
        // Queued instead of called, because removing the data source can take this list with it
        // while its key handler is still running. The timer is bound to the window, and the
        // guarded pointer is tested when it fires.
        QTimer::singleShot(0, m_window, [w = QPointer(m_window)] {
            if (w)
                w->DeleteDatasource();
        });
        return;
    }
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        ClickCheck(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TztQueryBuilderDatasourceFieldsList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    // Link lines end at field rows, so a vertical scroll moves their ends although the window
    // stays where it is. A sideways scroll does not change the height of a row's position.
    if (dy != 0)
        m_window->MovedOrScrolled();
}

// ---- window -------------------------------------------------------------------------------------

TztQueryBuilderDataSourceControl::TztQueryBuilderDataSourceControl(TztDatasource *datasource)
    : m_datasource(datasource), m_queryBuilder(datasource->QueryBuilder())
{
    setObjectName(QStringLiteral("DataSourceControl"));
    setWindowFrameMargins(kFrame, kFrame + kCaption, kFrame, kFrame);
    setFlag(QGraphicsItem::ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setZValue(1);
    m_list = new TztQueryBuilderDatasourceFieldsList(this);
    m_proxy = new QGraphicsProxyWidget(this);
    m_proxy->setWidget(m_list);
    // The limits apply to the inner size, so the frame is taken off: an outer minimum width of 64
    // becomes 58 inside, and MinHeight loses 24.
    setMinimumSize(64 - 2 * kFrame, MinHeight() - 2 * kFrame - kCaption);
    connect(this, &QGraphicsWidget::geometryChanged, this, [this] { MovedOrScrolled(); });
    resize(m_queryBuilder ? m_queryBuilder->DefaultTableWidth() : 150, 100);
}

TztQueryBuilderDataSourceControl::~TztQueryBuilderDataSourceControl() = default;

// Takes over colour, font and default width from the query builder. The width is reset even if the
// user had changed it; the height stays.
void TztQueryBuilderDataSourceControl::UpdateControl(TztQueryBuilderControlOwner *)
{
    if (!m_queryBuilder)
        return;
    QPalette p = m_list->palette();
    if (m_queryBuilder->TableColor().isValid())
        p.setColor(QPalette::Base, m_queryBuilder->TableColor());
    m_list->setPalette(p);
    m_list->setFont(m_queryBuilder->TableFont());
    resize(m_queryBuilder->DefaultTableWidth(), size().height());
    RedrawFrame();
}

// Rebuilds the rows: the star row first, if the syntax has one, then the fields in metadata order.
// With a star row, field i sits in row i + 1, so rows must be turned into fields through FieldOf
// and not by index. A null context leaves out the star, and null fields leave the list without
// field rows.
void TztQueryBuilderDataSourceControl::LoadFields(TztBaseSQLContext *context,
                                                  TztMetadataFieldsList *fields)
{
    m_list->Loading = true;
    m_list->clear();
    TztBaseSyntaxProvider *p = context ? context->SyntaxProvider() : nullptr;
    auto add = [this](const QString &caption, TztMetadataField *field) {
        QListWidgetItem *it = m_list->AddField(caption, field);
        // Qt must not flip the box by itself, since ClickCheck does it through the select list;
        // otherwise one click could count twice.
        it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
    };
    if (p && p->SupportsAliasStar())
        add(QStringLiteral("*"), nullptr);
    const bool alt = m_queryBuilder && m_queryBuilder->UseAltNames();
    for (int i = 0; fields && i < fields->GetCount(); ++i) {
        TztMetadataField *field = fields->GetField(i);
        add(alt && !field->AltName.isEmpty() ? field->AltName : field->NameStrNotQuoted(),
            field);
    }
    m_list->Loading = false;
    if (auto *area = dynamic_cast<TztQueryBuilderWorkArea *>(SceneViewOf(this)))
        area->Realign();
}

// Makes the boxes match the given fields, comparing pointers. The star row has a null field, so it
// is checked exactly when the vector holds a null entry.
void TztQueryBuilderDataSourceControl::SetCheckedFields(
    const std::vector<TztMetadataField *> &fields)
{
    m_list->Loading = true;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *it = m_list->item(i);
        const bool on = std::find(fields.begin(), fields.end(), TztCheckListBox::FieldOf(it))
                        != fields.end();
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    m_list->Loading = false;
    m_list->viewport()->update();
}

void TztQueryBuilderDataSourceControl::SetCaption(const QString &text)
{
    if (text == m_caption)
        return;
    m_caption = text;
    RedrawFrame();
}

// Finds the place where a link line meets this window, in scene coordinates. It returns true with
// the row of the field, or false with the caption bar when no row matches or the name is null.
bool TztQueryBuilderDataSourceControl::GetFieldRect(const TSQLQualifiedName *fieldName,
                                                    QRect &rect)
{
    int found = -1;
    TztBaseSQLContext *context = m_queryBuilder ? m_queryBuilder->SQLContext() : nullptr;
    for (int i = 0; fieldName && context && i < m_list->count() && found < 0; ++i) {
        TztMetadataField *field = TztCheckListBox::FieldOf(m_list->item(i));
        if (!field)
            continue;
        // The first matching row wins. Besides the field's own name, a name of a single part may
        // also match the alternative name, regardless of case.
        if (context->SameQualifiedNames(field->Name(), fieldName))
            found = i;
        else if (fieldName->GetCount() == 1 && !field->AltName.isEmpty()
                 && field->AltName.toUpper() == fieldName->GetUnquotedSQL().toUpper())
            found = i;
    }
    const QRectF inner = contentsRect();
    QRectF local;
    if (found >= 0) {
        // The row's rectangle comes in viewport coordinates and is moved into those of the list,
        // which fills the window's contents.
        QRect row = m_list->visualItemRect(m_list->item(found));
        row.translate(m_list->viewport()->pos());
        // A row scrolled out of sight is pressed flat against the nearer edge. In a list 80 high,
        // a row from 96 to 113 gives top and bottom 80, and one wholly above gives 0 and 0, so a
        // line to it ends at the edge of the list.
        const int top = qBound(0, row.top(), m_list->height());
        const int bottom = qBound(0, row.bottom() + 1, m_list->height());
        local = QRectF(inner.left(), inner.top() + top, inner.width(), bottom - top);
    } else {
        // The caption bar lies above the contents, hence the negative top.
        local = QRectF(inner.left(), -kCaption, inner.width(), kCaption);
    }
    // Rows are given in canvas coordinates with the window's outer left and right edges.
    const QRectF frame = windowFrameGeometry();
    const QPointF origin = scenePos();
    // A QRect built from two points includes both, hence the two "- 1". With the origin at y 71
    // and a row from 17 to 34, the result covers 88 to 104, which is 17 high.
    rect = QRect(QPoint(int(frame.left()), int(origin.y() + local.top())),
                 QPoint(int(frame.right()) - 1, int(origin.y() + local.bottom()) - 1));
    return found >= 0;
}

// Fits the inner height to the rows, within limits. Ten rows of 17 in a list without a frame need
// 10 * 17 + 4 = 174; a maximum of 120 cuts that to 120, and the outer height is then 144. The
// widget's minimum is applied last and so wins over a smaller maximum. A maximum of 0 or less
// means no limit.
void TztQueryBuilderDataSourceControl::AutofitHeight()
{
    int h = m_list->GetContentHeight();
    if (m_queryBuilder && m_queryBuilder->MaxTableHeight() > 0)
        h = qMin(h, m_queryBuilder->MaxTableHeight());
    resize(size().width(), qMax<qreal>(h, minimumHeight()));
}

void TztQueryBuilderDataSourceControl::AutofitSize()
{
    AutofitHeight();
    resize(m_queryBuilder ? m_queryBuilder->DefaultTableWidth() : 150, size().height());
}

QRect TztQueryBuilderDataSourceControl::GetBounds() const
{
    return windowFrameGeometry().toRect();
}

// Takes outer bounds and takes the frame off: (100, 50) with size 200 x 150 becomes an inner
// geometry of (103, 71) with 194 x 126. The qualified call passes by the override of setGeometry
// and so never snaps to the grid. The returned bounds can be larger than those asked for, because
// the widget keeps its minimum size.
QRect TztQueryBuilderDataSourceControl::SetBounds(const QRect &bounds)
{
    QGraphicsWidget::setGeometry(QRectF(bounds.x() + kFrame, bounds.y() + kFrame + kCaption,
                                        bounds.width() - 2 * kFrame,
                                        bounds.height() - 2 * kFrame - kCaption));
    return GetBounds();
}

// Hands the last place and size to the data source, so they outlive this window. An owner of
// another type, or null, is ignored.
void TztQueryBuilderDataSourceControl::Detach(TztQueryBuilderControlOwner *owner)
{
    if (auto *ds = dynamic_cast<TztDatasource *>(owner))
        ds->SetBounds(GetBounds());
}

void TztQueryBuilderDataSourceControl::Attach(TztQueryBuilderControlOwner *owner)
{
    auto *ds = dynamic_cast<TztDatasource *>(owner);
    if (!ds)
        return;
    // Rows come first: the fitted height below depends on their number, and the check marks set at
    // the end would be lost if the list were filled after them.
    if (ds->FromSource())
        LoadFields(ds->SQLContext(), ds->GetFields());
    ds->UpdateCaption();
    // The data source applies its stored bounds after this (a stored place, a stored size);
    // what it does not store comes from here: the fitted size at the member's free place.
    AutofitSize();
    // Moves the rectangle with its fitted size kept; without a union member the window stays at
    // its present place.
    QRect r = GetBounds();
    if (ds->UnionSubQuery())
        r.moveTo(ds->UnionSubQuery()->FindFreePlace(ds));
    SetBounds(r);
    ds->UpdateFieldChecks();
}

// The outer height at which one row is still visible. With a frameless list and rows 17 high it is
// 6 + 18 + 0 + 17 + 1 = 42. It doubles as the mark of the collapsed state.
int TztQueryBuilderDataSourceControl::MinHeight() const
{
    return 2 * kFrame + kCaption + 2 * m_list->frameWidth() + m_list->ItemHeight() + 1;
}

// Collapsed is not stored but read from the height, so a window the user has dragged down to the
// minimum counts as collapsed too.
bool TztQueryBuilderDataSourceControl::IsCollapsed() const
{
    return GetBounds().height() <= MinHeight();
}

void TztQueryBuilderDataSourceControl::ToggleCollapsed()
{
    QRect r = GetBounds();
    if (IsCollapsed()) {
        // A window collapsed by dragging has no saved height, or an older one. If none above the
        // minimum is saved, the window is fitted to its rows again, which also resets its width.
        if (m_savedHeight > MinHeight()) {
            r.setHeight(m_savedHeight);
            SetBounds(r);
        } else {
            AutofitSize();
        }
    } else {
        m_savedHeight = r.height();
        r.setHeight(MinHeight());
        SetBounds(r);
    }
}

// Buttons are counted from the right, and extra adds a gap of 2 per unit. For an outer width of
// 200 the local frame runs from -3 to 197, so button 0 lies at 180 to 194, button 1 at 166 to 180,
// and button 2 with extra 1 at 150 to 164. Painting and hit testing both use this method and so
// stay in step.
QRectF TztQueryBuilderDataSourceControl::GetButtonRect(int index, int extra) const
{
    const QRectF frame = windowFrameRect();
    const qreal captionTop = frame.top() + kFrame;
    const qreal right = frame.right() - kFrame - index * kButton - 2 * extra;
    return QRectF(right - kButton, captionTop + 1, kButton, kButton);
}

QRectF TztQueryBuilderDataSourceControl::GetIconRect() const
{
    const QRectF frame = windowFrameRect();
    return QRectF(frame.left() + kFrame, frame.top() + kFrame + 1, kButton, kButton);
}

TztQueryBuilderDataSourceControl::THit
TztQueryBuilderDataSourceControl::HitTestCaption(const QPointF &pos) const
{
    const QRectF frame = windowFrameRect();
    const QRectF caption(frame.left() + kFrame, frame.top() + kFrame,
                         frame.width() - 2 * kFrame, kCaption);
    // Buttons and icon lie within the caption bar, so a point outside it is settled here, and the
    // bar itself is the answer only after each of them has been ruled out.
    if (!caption.contains(pos))
        return htNowhere;
    if (GetButtonRect(0).contains(pos))
        return htClose;
    if (GetButtonRect(1).contains(pos))
        return htMinimize;
    // The third button exists for sub-query data sources alone, as in PaintNonClient. The
    // conditions for the icon below match those used for painting it; change them in both places.
    if (dynamic_cast<TztDataSourceQuery *>(m_datasource) && GetButtonRect(2, 1).contains(pos))
        return htMaximize;
    if (m_datasource && m_queryBuilder && m_queryBuilder->UseTableIcons()
        && m_datasource->GetIconIndex() != -1 && GetIconRect().contains(pos))
        return htMenu;
    return htCaption;
}

Qt::WindowFrameSection
TztQueryBuilderDataSourceControl::HitTestNonClient(const QPointF &pos,
                                                   Qt::WindowFrameSection defaultCode) const
{
    // The buttons and the icon answer as the caption bar; presses on them are taken before
    // the bar would start a move (windowFrameEvent).
    const THit hit = HitTestCaption(pos);
    if (hit != htNowhere && hit != htCaption)
        return Qt::TitleBarArea;
    return defaultCode;
}

// The step for snapping: 0 switches it off, and 5 stands in when there is no query builder.
int TztQueryBuilderDataSourceControl::GridSize() const
{
    if (!m_queryBuilder)
        return 5;
    return m_queryBuilder->SnapToGrid ? m_queryBuilder->GridSize() : 0;
}

// Moves and resizes by the user, marked by m_userMove, are snapped to the grid and kept from going
// left of or above 0. Calls from code go through unchanged.
void TztQueryBuilderDataSourceControl::setGeometry(const QRectF &rect)
{
    QRectF r = rect;
    if (m_userMove) {
        const QRectF old = geometry();
        const int g = GridSize();
        // Snap the outer top left; a resize from the near edge keeps the far edge in place.
        qreal x = r.x() - kFrame, y = r.y() - kFrame - kCaption;
        if (g > 0) {
            // Snapping works on the outer corner and rounds down. With a grid of 5, an inner left
            // of 112 is an outer left of 109, which becomes 105, so the inner left ends at 108.
            x = std::floor(x / g) * g;
            y = std::floor(y / g) * g;
        }
        x = qMax<qreal>(x, 0);
        y = qMax<qreal>(y, 0);
        // A changed width means a resize, and the width is worked out again from the right edge,
        // before the corner is moved. With the inner edges at 100 and 297, the outer left of 97
        // snaps to 95, the inner left becomes 98 and the width 199, so the right edge is still
        // 297. A plain move leaves the width alone. Height works alike.
        if (!qFuzzyCompare(r.width(), old.width()))
            r.setWidth(r.right() - (x + kFrame));
        if (!qFuzzyCompare(r.height(), old.height()))
            r.setHeight(r.bottom() - (y + kFrame + kCaption));
        r.moveTopLeft(QPointF(x + kFrame, y + kFrame + kCaption));
    }
    TztDataSourceControlBase::setGeometry(r);
}

// Handles the frame's mouse input before Qt's window handling sees it. Returning true keeps an
// event from the base class, which would start a move or a resize; what is left goes to the base
// with snapping switched on.
bool TztQueryBuilderDataSourceControl::windowFrameEvent(QEvent *event)
{
    auto *mouse = dynamic_cast<QGraphicsSceneMouseEvent *>(event);
    // Hover events are not mouse events, so the cast gives null for them and they are hit-tested
    // on their own below.
    const THit hit = mouse ? HitTestCaption(mouse->pos()) : htNowhere;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        ActivateWindow();
        // A press on a button or the icon is only noted and shown; the action waits for the
        // release in CaptionRelease.
        if (mouse->button() == Qt::LeftButton && hit != htCaption && hit != htNowhere) {
            m_pushed = hit;
            RedrawFrame();
            return true;
        }
        // Taken here so the base does not act on it; the menu opens on release.
        if (mouse->button() == Qt::RightButton)
            return true;
        break;
    case QEvent::GraphicsSceneMouseRelease:
        if (CaptionRelease(mouse))
            return true;
        break;
    case QEvent::GraphicsSceneMouseDoubleClick:
        if (hit == htCaption || hit == htMenu) {
            if (m_datasource) {
                try {
                    m_datasource->ShowProperties();
                } catch (const std::exception &e) {
                    ShowQBError(SceneViewOf(this), e);
                }
            }
            return true;
        }
        break;
    case QEvent::GraphicsSceneHoverMove:
    case QEvent::GraphicsSceneHoverLeave: {
        auto *hover = dynamic_cast<QGraphicsSceneHoverEvent *>(event);
        // Leaving the frame counts as being over nothing, which clears the highlight. The frame is
        // repainted only when the highlighted part changes.
        const THit now = hover && event->type() == QEvent::GraphicsSceneHoverMove
                             ? HitTestCaption(hover->pos())
                             : htNowhere;
        if (now != m_hot) {
            m_hot = now;
            RedrawFrame();
        }
        break;
    }
    default: break;
    }
    // setGeometry is called from within the base handler during a drag, so the flag needs to be
    // set for just this call.
    m_userMove = true;
    const bool handled = TztDataSourceControlBase::windowFrameEvent(event);
    m_userMove = false;
    return handled;
}

// Finishes a click in the caption bar and tells whether the release is used up. A button acts if
// press and release hit the same one; after a press on a button and a release elsewhere, nothing
// happens but the release still counts as handled. Both the frame's handler and mouseReleaseEvent
// come through here.
bool TztQueryBuilderDataSourceControl::CaptionRelease(QGraphicsSceneMouseEvent *mouse)
{
    const THit hit = HitTestCaption(mouse->pos());
    const THit pushed = m_pushed;
    // Cleared before any action, so the button is drawn released even while a menu is open.
    m_pushed = htNowhere;
    RedrawFrame();
    if (mouse->button() == Qt::RightButton && (hit == htCaption || hit == htMenu)) {
        PopupMenu(mouse->screenPos());
        return true;
    }
    if (mouse->button() != Qt::LeftButton || pushed == htNowhere)
        return false;
    if (pushed != hit)
        return true;
    QPointer<TztQueryBuilderDataSourceControl> self(this);
    switch (hit) {
    case htMenu:
        if (QWidget *view = SceneViewOf(this))
            PopupMenu(view->mapToGlobal(QPoint(0, 0)) + scenePos().toPoint());
        break;
    case htMinimize: ToggleCollapsed(); break;
    case htMaximize:
        if (auto *query = dynamic_cast<TztDataSourceQuery *>(m_datasource))
            query->ShowSubQuery();
        break;
    case htClose:
        // Closing waits until the event handler has returned, since deleting the data source can
        // destroy this window.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->DeleteDatasource();
        });
        break;
    default: break;
    }
    return true;
}

void TztQueryBuilderDataSourceControl::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // A press taken on a caption button ends here: the frame did not grab the mouse.
    if (!CaptionRelease(event))
        TztDataSourceControlBase::mouseReleaseEvent(event);
}

QVariant TztQueryBuilderDataSourceControl::itemChange(GraphicsItemChange change,
                                                      const QVariant &value)
{
    return TztDataSourceControlBase::itemChange(change, value);
}

void TztQueryBuilderDataSourceControl::resizeEvent(QGraphicsSceneResizeEvent *event)
{
    TztDataSourceControlBase::resizeEvent(event);
    // The frame lies outside the widget's own rectangle, so the list starts at (0, 0) and takes
    // the full new size. RowAt relies on list and window sharing one coordinate system.
    m_proxy->setGeometry(QRectF(QPointF(0, 0), event->newSize()));
    MovedOrScrolled();
}

// Updates the lines that have this data source at either end, then has the work area realign
// itself. It looks at the whole scene on each call, so its cost grows with the number of items on
// the canvas.
void TztQueryBuilderDataSourceControl::MovedOrScrolled()
{
    // The lines ending here follow the window (they lie on the same canvas).
    if (m_datasource && scene())
        for (QGraphicsItem *item : scene()->items())
            if (auto *line = dynamic_cast<TztQueryBuilderLinkControl *>(item))
                if (line->Link() && (line->Link()->FirstDatasource() == m_datasource
                                     || line->Link()->SecondDatasource() == m_datasource))
                    line->UpdatePosition();
    if (auto *area = dynamic_cast<TztQueryBuilderWorkArea *>(SceneViewOf(this)))
        area->Realign();
}

void TztQueryBuilderDataSourceControl::contextMenuEvent(QGraphicsSceneContextMenuEvent *event)
{
    PopupMenu(event->screenPos());
    event->accept();
}

void TztQueryBuilderDataSourceControl::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    ActivateWindow();
    TztDataSourceControlBase::mousePressEvent(event);
}

void TztQueryBuilderDataSourceControl::PopupMenu(const QPoint &globalPos)
{
    if (m_datasource)
        ShowQBPopupMenu(m_datasource->GetPopupMenu(this), globalPos, SceneViewOf(this));
}

void TztQueryBuilderDataSourceControl::ActivateWindow()
{
    // Windows share z 1; the active one goes just above the others.
    if (scene())
        for (QGraphicsItem *item : scene()->items())
            if (item != this && dynamic_cast<TztQueryBuilderDataSourceControl *>(item))
                item->setZValue(1);
    // PaintNonClient takes a z above 1 as the sign of the active window, so the two values must
    // stay apart. Focus goes to the list, which handles Delete and Space.
    setZValue(2);
    m_list->setFocus();
}

// Frees the data source, if it allows that. The lock is declared inside the try block, so it is
// released before the catch block shows an error.
void TztQueryBuilderDataSourceControl::DeleteDatasource()
{
    TztDatasource *ds = m_datasource;
    if (!ds || !ds->CanDelete())
        return;
    // Copied out of the member before the data source is freed, as this window may go with it.
    TztQueryBuilder *qb = m_queryBuilder;
    try {
        TztUpdateLock lock(qb->Query());
        ds->Free();
    } catch (const std::exception &e) {
        ShowQBError(SceneViewOf(this), e);
    }
}

TztQueryBuilderDataSourceControl *TztQueryBuilderDataSourceControl::WindowAt(QGraphicsView *view,
                                                                            const QPoint &pos)
{
    // Items come topmost first, so overlapping windows yield the front one. The item hit is often
    // the proxy of the list, which is why its parents are searched up to the window.
    for (QGraphicsItem *item : view->items(pos)) {
        for (QGraphicsItem *at = item; at; at = at->parentItem())
            if (auto *window = dynamic_cast<TztQueryBuilderDataSourceControl *>(at))
                return window;
    }
    return nullptr;
}

// Returns the list row at a scene point, or -1 over the frame, the caption bar or the empty part
// below the rows.
int TztQueryBuilderDataSourceControl::RowAt(const QPointF &scenePos) const
{
    const QPointF local = mapFromScene(scenePos);
    if (!contentsRect().contains(local))
        return -1;
    const QPoint inList = m_list->viewport()->mapFrom(m_list, local.toPoint());
    const QModelIndex index = m_list->indexAt(inList);
    return index.isValid() ? index.row() : -1;
}

namespace {

/// The metadata relation in which \a keyField of \a keyObject is the key of \a childField.
TztMetadataRelation *FindRelation(TztBaseSQLContext *c, TztMetadataObject *keyObject,
                                  const TSQLQualifiedName *keyField,
                                  TztMetadataObject *childObject,
                                  const TSQLQualifiedName *childField)
{
    if (!keyObject || !childObject || !keyObject->Relations())
        return nullptr;
    TztMetadataRelationsList *relations = keyObject->Relations();
    for (int r = 0; r < relations->GetCount(); ++r) {
        TztMetadataRelation *relation = relations->GetRelation(r);
        if (!c->SameQualifiedNames(childObject->FullName(), relation->ChildFullName()))
            continue;
        // Key and child fields pair up by position, and the shorter list sets the limit. With keys
        // (A, B) and children (C, D), A with C and B with D match, but A with D does not.
        const int n = std::min(relation->KeyFields()->GetCount(),
                               relation->ChildFields()->GetCount());
        for (int f = 0; f < n; ++f)
            if (c->SameQualifiedNames(relation->KeyFields()->GetItem(f), keyField)
                && c->SameQualifiedNames(relation->ChildFields()->GetItem(f), childField))
                return relation;
    }
    return nullptr;
}

} // namespace

// Decides whether the dragged field may be linked to the row under the point. Both ends must be
// real fields of different data sources in one scene and one union member, not linked already, and
// allowed by the link options; the event handler has the last word.
bool TztQueryBuilderDataSourceControl::FieldDragOver(const TztQBDragData *drag,
                                                     const QPointF &scenePos,
                                                     TztMetadataRelation **relationOut)
{
    auto *sourceList = dynamic_cast<TztQueryBuilderDatasourceFieldsList *>(drag->Source());
    if (!sourceList || !m_datasource || !m_queryBuilder
        || sourceList->Window()->scene() != scene())
        return false;
    TztDatasource *from = sourceList->Window()->Datasource();
    const int row = RowAt(scenePos);
    if (!from || from == m_datasource || row < 0)
        return false;
    TztMetadataField *fromField = TztCheckListBox::FieldOf(sourceList->item(drag->Row));
    TztMetadataField *toField = TztCheckListBox::FieldOf(m_list->item(row));
    // Turns away the star row at either end, as it has no field to link.
    if (!fromField || !toField)
        return false;
    TztBaseSQLContext *c = m_queryBuilder->SQLContext();
    TztMetadataRelation *relation =
        FindRelation(c, from->GetMetadataObject(), fromField->Name(),
                     m_datasource->GetMetadataObject(), toField->Name());
    // The user may drag from key to child or the other way, so the relation is looked up in both
    // directions.
    if (!relation)
        relation = FindRelation(c, m_datasource->GetMetadataObject(), toField->Name(),
                                from->GetMetadataObject(), fromField->Name());
    // Filled in before the remaining checks, so a caller can receive a relation together with the
    // answer false.
    if (relationOut)
        *relationOut = relation;
    TztUnionSubQuery *member = m_datasource->UnionSubQuery();
    // An existing link between the same two fields rules out a new one, whichever way round it was
    // made.
    if (!member || member != from->UnionSubQuery()
        || member->FindFieldLink(from, fromField->Name(), toField->Name(), m_datasource)
        || member->FindFieldLink(m_datasource, toField->Name(), fromField->Name(), from))
        return false;
    TztLinkOptions *options = m_queryBuilder->LinkOptions();
    switch (options->LinkManipulations()) {
    case lmAllow: break;
    case lmAllowRelationsOnly:
        if (!relation)
            return false;
        break;
    default: return false;
    }
    if (options->LinkCompatibleTypesOnly() && fromField->FieldType != toField->FieldType)
        return false;
    bool allow = true;
    if (m_queryBuilder->OnLinkDragOver)
        m_queryBuilder->OnLinkDragOver(m_queryBuilder, member, from, fromField, m_datasource,
                                       toField, relation, allow);
    return allow;
}

// Runs the whole test again at the drop point and then creates the link. An error thrown by
// AddLink is not caught here but reaches the caller.
bool TztQueryBuilderDataSourceControl::FieldDrop(const TztQBDragData *drag,
                                                 const QPointF &scenePos)
{
    TztMetadataRelation *relation = nullptr;
    if (!FieldDragOver(drag, scenePos, &relation))
        return false;
    // A static cast will do, because FieldDragOver has just proved the type of the source and that
    // both rows have fields.
    auto *sourceList = static_cast<TztQueryBuilderDatasourceFieldsList *>(drag->Source());
    TztDatasource *from = sourceList->Window()->Datasource();
    TztMetadataField *fromField = TztCheckListBox::FieldOf(sourceList->item(drag->Row));
    TztMetadataField *toField = TztCheckListBox::FieldOf(m_list->item(RowAt(scenePos)));
    TztUnionSubQuery *member = m_datasource->UnionSubQuery();
    bool allow = true;
    if (m_queryBuilder->OnLinkCreating)
        m_queryBuilder->OnLinkCreating(m_queryBuilder, member, from, fromField, m_datasource,
                                       toField, relation, allow);
    if (!allow)
        return false;
    TztLink *link = member->AddLink(from, fromField->Name(), m_datasource, toField->Name());
    if (link && m_queryBuilder->OnLinkCreated)
        m_queryBuilder->OnLinkCreated(m_queryBuilder, link);
    return link != nullptr;
}

// ---- caption bar ------------------------------------------------------------------------------

void TztQueryBuilderDataSourceControl::DrawButton(QPainter *painter, const QRectF &rect,
                                                  int glyph, THit hit) const
{
    // A pushed button keeps its pushed look until release, even if the pointer leaves it, and that
    // look goes before the highlight.
    const bool pushed = m_pushed == hit;
    const bool hot = m_hot == hit;
    const QPalette pal = SceneViewOf(this) ? SceneViewOf(this)->palette() : QApplication::palette();
    painter->setPen(pal.color(QPalette::Mid));
    painter->setBrush(pushed ? pal.color(QPalette::Mid)
                      : hot  ? pal.color(QPalette::Light)
                             : pal.color(QPalette::Button));
    // Half a unit inwards puts a line one unit wide onto whole pixels and keeps it within the
    // rectangle.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->setPen(QPen(pal.color(QPalette::ButtonText), 1.5));
    // Leaves a square of 6 x 6 for the sign inside a button of 14.
    const QRectF g = rect.adjusted(4, 4, -4, -4);
    switch (glyph) {
    case 0:   // close
        painter->drawLine(g.topLeft(), g.bottomRight());
        painter->drawLine(g.topRight(), g.bottomLeft());
        break;
    case 1:   // minimise
        painter->drawLine(QPointF(g.left(), g.bottom()), g.bottomRight());
        break;
    case 2:   // restore
        painter->drawRect(g.adjusted(0, 2, -2, 0));
        painter->drawLine(QPointF(g.left() + 2, g.top()), QPointF(g.right(), g.top()));
        painter->drawLine(QPointF(g.right(), g.top()), QPointF(g.right(), g.bottom() - 2));
        break;
    default:  // maximise
        painter->drawRect(g);
        painter->drawLine(QPointF(g.left(), g.top() + 1), QPointF(g.right(), g.top() + 1));
        break;
    }
}

void TztQueryBuilderDataSourceControl::PaintNonClient(QPainter *painter)
{
    const QRectF frame = windowFrameRect();
    const QPalette pal = SceneViewOf(this) ? SceneViewOf(this)->palette() : QApplication::palette();
    const bool active = zValue() > 1;
    painter->setPen(pal.color(QPalette::Shadow));
    painter->setBrush(pal.color(QPalette::Window));
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    // This rectangle starts as the full bar and is then narrowed by the icon on the left and the
    // buttons on the right; what remains holds the title.
    QRectF caption(frame.left() + kFrame, frame.top() + kFrame, frame.width() - 2 * kFrame,
                   kCaption);
    painter->fillRect(caption, active ? pal.color(QPalette::Highlight)
                                      : pal.color(QPalette::Midlight));
    if (m_queryBuilder && m_queryBuilder->UseTableIcons() && m_datasource
        && m_datasource->GetIconIndex() != -1) {
        const QRectF icon = GetIconRect();
        painter->setPen(pal.color(QPalette::Shadow));
        painter->setBrush(pal.color(QPalette::Base));
        painter->drawRect(icon.adjusted(2.5, 2.5, -2.5, -2.5));
        painter->drawLine(QPointF(icon.left() + 3, icon.top() + 6),
                          QPointF(icon.right() - 3, icon.top() + 6));
        caption.setLeft(caption.left() + icon.width());
    }
    DrawButton(painter, GetButtonRect(0), 0, htClose);
    // A collapsed window shows the restore sign on the same button, which fits ToggleCollapsed
    // working both ways.
    DrawButton(painter, GetButtonRect(1), IsCollapsed() ? 2 : 1, htMinimize);
    QRectF leftmost = GetButtonRect(1);
    if (dynamic_cast<TztDataSourceQuery *>(m_datasource)) {
        leftmost = GetButtonRect(2, 1);
        DrawButton(painter, leftmost, 3, htMaximize);
    }
    caption.setRight(leftmost.left());
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(active ? pal.color(QPalette::HighlightedText)
                           : pal.color(QPalette::WindowText));
    // For an outer width of 200 without icon or third button, the title gets 194 - 28 - 3 = 163. A
    // longer one is cut with an ellipsis at its end.
    const QRectF textRect = caption.adjusted(1, 0, -2, 0);
    const QString text =
        painter->fontMetrics().elidedText(m_caption, Qt::ElideRight, int(textRect.width()));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

} // namespace Qb
