#pragma once

// What a drag inside the query builder carries: one of four private kinds (a field row of a
// data-source window, a node of the metadata tree, a union button, a bracket) with the object
// it comes from. Drops from other programs carry none of these types and are refused.

#include <QMimeData>
#include <QPointer>

namespace Qb {

class TztMetadataObject;

class TztQBDragData : public QMimeData
{
    Q_OBJECT
public:
    enum TKind { dkField, dkMetadataNode, dkUnionButton, dkBracket };
    TztQBDragData(TKind kind, QObject *source);

    TKind Kind() const { return m_kind; }
    /// The widget or item the drag started from (nil once it is gone).
    QObject *Source() const { return m_source; }
    /// The dragged row of a field list.
    int Row = -1;
    /// The metadata object of a dragged metadata node.
    TztMetadataObject *MetadataObject = nullptr;

    static QString MimeType(TKind kind);
    /// The query builder's drag data in \a data, of \a kind; nil for anything else.
    static const TztQBDragData *Of(const QMimeData *data, TKind kind);

private:
    TKind m_kind;
    QPointer<QObject> m_source;
};

} // namespace Qb
