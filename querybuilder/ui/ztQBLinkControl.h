#pragma once

// The line of one link on a canvas and the three painters that draw it. The control lies
// below every data-source window, spans the polyline between the two field rows and answers
// only to points within 6 pixels of that line, so clicks elsewhere reach what lies beneath.
// Used on the GUI thread only.

#include "querybuilder/control/ztQBControlInterfaces.h"
#include "querybuilder/control/ztQBLinkPainters.h"

#include <QGraphicsObject>

namespace Qb {

class TztLink;
class TztQueryBuilder;
class TztPopupMenu;

class TztQueryBuilderLinkControl : public QGraphicsObject, public IztLinkControl
{
    Q_OBJECT
public:
    explicit TztQueryBuilderLinkControl(TztLink *link);
    TztLink *Link() const { return m_link; }
    /// The model object is going away: nothing calls it any more.
    void Detach() { m_link = nullptr; }

    bool FirstEndOnRight = false;
    bool SecondEndOnRight = false;
    /// P0 on the first window, P1 16 pixels out, P2 16 pixels out of the second, P3 on it;
    /// in the control's own coordinates.
    QPoint Points[4];
    /// The control's bounds on the canvas.
    QRect Bounds() const;

    void UpdateControl(TztQueryBuilderControlOwner *owner) override;
    void UpdatePosition() override;
    void Repaint() override;

    /// Whether a point in the control's coordinates lies within 6 pixels of the line.
    bool HitTest(const QPoint &pos) const;
    /// The link's context menu (nil when links may not be changed).
    TztPopupMenu *GetPopupMenu();
    /// Frees the link after OnLinkDeleting allowed it; false when refused.
    bool DeleteLink();
    /// The properties dialog; a link left without expression is freed.
    void EditLink();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF &point) const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
               QWidget *widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool LinksLocked() const;
    TztLink *m_link;
    TztQueryBuilder *m_queryBuilder;
    QSize m_size;
};

/// Thin line, a circle at an end that keeps only matching rows, an arrowhead at one that
/// keeps all of its rows.
class TztQueryBuilderLinkPainterSimple : public TztQueryBuilderLinkPainter
{
public:
    using TztQueryBuilderLinkPainter::TztQueryBuilderLinkPainter;
    QString ClassName() const override { return QStringLiteral("TztQueryBuilderLinkPainterSimple"); }
    QString GetName() const override { return QStringLiteral("Simple"); }
    void Paint(QPainter *painter, const QPoint points[4], bool focused, bool firstEndOnRight,
               bool secondEndOnRight, TztLink *link) override;
    QColor LinkColor() const { return m_linkColor; }
    void SetLinkColor(const QColor &value);
    QColor LinkShapesColor() const { return m_shapesColor; }
    void SetLinkShapesColor(const QColor &value);

private:
    QColor m_linkColor = Qt::black;
    QColor m_shapesColor = Qt::white;
};

/// A diamond in the middle, with a half box toward each end that keeps all its rows.
class TztQueryBuilderLinkPainterMSSQL : public TztQueryBuilderLinkPainter
{
public:
    using TztQueryBuilderLinkPainter::TztQueryBuilderLinkPainter;
    QString ClassName() const override { return QStringLiteral("TztQueryBuilderLinkPainterMSSQL"); }
    QString GetName() const override { return QStringLiteral("MS SQL Style"); }
    void Paint(QPainter *painter, const QPoint points[4], bool focused, bool firstEndOnRight,
               bool secondEndOnRight, TztLink *link) override;
    QColor LinkColor() const { return m_linkColor; }
    void SetLinkColor(const QColor &value);
    QColor LinkColorFocused() const { return m_linkColorFocused; }
    void SetLinkColorFocused(const QColor &value);
    QColor LinkBorderColor() const { return m_borderColor; }
    void SetLinkBorderColor(const QColor &value);

private:
    QColor m_linkColor = Qt::black;
    QColor m_linkColorFocused = QColor(0xA0, 0xA0, 0xA0);
    QColor m_borderColor = Qt::black;
};

enum TztMarkStyle { msAccess, msEnterpriseManager };

/// Relation marks at the ends, an arrowhead into the window of the end that does not keep
/// all its rows.
class TztQueryBuilderLinkPainterAccess : public TztQueryBuilderLinkPainter
{
public:
    using TztQueryBuilderLinkPainter::TztQueryBuilderLinkPainter;
    QString ClassName() const override { return QStringLiteral("TztQueryBuilderLinkPainterAccess"); }
    QString GetName() const override { return QStringLiteral("Access Style"); }
    void Paint(QPainter *painter, const QPoint points[4], bool focused, bool firstEndOnRight,
               bool secondEndOnRight, TztLink *link) override;
    TztMarkStyle MarkStyle() const { return m_markStyle; }
    void SetMarkStyle(TztMarkStyle value);
    QColor LinkColor() const { return m_linkColor; }
    void SetLinkColor(const QColor &value);

private:
    TztMarkStyle m_markStyle = msAccess;
    QColor m_linkColor = Qt::black;
};

/// The shared painter used for a query builder without one.
TztQueryBuilderLinkPainter *DefaultLinkPainter();

// Drawing steps the painters share (exposed for the pictures' tests).
void DrawLinkLine(QPainter *painter, const QPoint points[4], int penWidth, const QColor &color);
/// A circle (\a keepsAllRows false) or an arrowhead of size \a s at an end point.
void DrawEndMark(QPainter *painter, const QPoint &point, bool keepsAllRows, bool onRight, int s);

} // namespace Qb
