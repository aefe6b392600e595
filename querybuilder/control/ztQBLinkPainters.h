#pragma once

// Link painters: what the line of a link looks like on the canvas. The query builder holds
// one painter, chosen by class name; the painter classes live in the UI library, which
// registers them in the process-wide registry (GetLinkPainters) with one explicit call at
// start-up. Setting a painter property makes the query builder apply its look again.

#include <QColor>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace Qb {

class TztQueryBuilder;
class TztLink;

class TztQueryBuilderLinkPainter
{
public:
    explicit TztQueryBuilderLinkPainter(TztQueryBuilder *queryBuilder);
    virtual ~TztQueryBuilderLinkPainter();

    TztQueryBuilder *QueryBuilder() const { return m_queryBuilder; }
    /// The registered class name ("TztQueryBuilderLinkPainterAccess").
    virtual QString ClassName() const = 0;
    /// The name shown to users ("Access Style").
    virtual QString GetName() const = 0;
    /// Draws the line through \a points (P0 on the first window, P3 on the second).
    virtual void Paint(QPainter *painter, const QPoint points[4], bool focused,
                       bool firstEndOnRight, bool secondEndOnRight, TztLink *link) = 0;

    QColor MarkColor() const { return m_markColor; }
    void SetMarkColor(const QColor &value);
    QColor MarkColorFocused() const { return m_markColorFocused; }
    void SetMarkColorFocused(const QColor &value);

protected:
    /// A property changed: the query builder applies its look again.
    void Changed();

private:
    TztQueryBuilder *m_queryBuilder;
    QColor m_markColor = QColor(0xF0, 0xF0, 0xF0);
    QColor m_markColorFocused = QColor(0xA0, 0xA0, 0xA0);
};

/// The registry of painter classes, in registration order.
class TztQueryBuilderLinkPainters
{
public:
    using Factory = std::function<TztQueryBuilderLinkPainter *(TztQueryBuilder *)>;
    struct Entry
    {
        QString ClassName;
        Factory Create;
    };
    /// The class a new query builder starts with and an unknown name falls back to.
    static QString DefaultClassName() { return QStringLiteral("TztQueryBuilderLinkPainterAccess"); }

    void RegisterPainter(const QString &className, Factory create);
    int Count() const { return int(m_entries.size()); }
    const Entry &GetItem(int index) const { return m_entries[size_t(index)]; }
    /// The painter whose class name equals \a className exactly, else one of the default
    /// class; nil when that is not registered either (no UI library registered painters).
    TztQueryBuilderLinkPainter *CreatePainter(const QString &className,
                                              TztQueryBuilder *queryBuilder) const;

private:
    std::vector<Entry> m_entries;
};

TztQueryBuilderLinkPainters *GetLinkPainters();

} // namespace Qb
