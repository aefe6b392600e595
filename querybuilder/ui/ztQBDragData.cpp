/*
 * Mime data for drags within one process: a drop target recovers the object itself by cast, not by
 * decoding bytes.
 */
#include "querybuilder/ui/ztQBDragData.h"

namespace Qb {

TztQBDragData::TztQBDragData(TKind kind, QObject *source) : m_kind(kind), m_source(source)
{
    // The payload stays empty; the format's presence is what Of() tests.
    setData(MimeType(kind), QByteArray());
}

QString TztQBDragData::MimeType(TKind kind)
{
    // Indexed by TKind, so the order must match its enumerators.
    static const char *const names[] = {"field", "metadata-node", "union-button", "bracket"};
    return QStringLiteral("application/x-tzt-querybuilder-%1").arg(QLatin1String(names[kind]));
}

const TztQBDragData *TztQBDragData::Of(const QMimeData *data, TKind kind)
{
    auto *own = qobject_cast<const TztQBDragData *>(data);
    return own && own->m_kind == kind && own->hasFormat(MimeType(kind)) ? own : nullptr;
}

} // namespace Qb
