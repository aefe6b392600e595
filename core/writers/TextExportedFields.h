#pragma once

// Column widths of the fixed-width text format's user-defined layout.

#include "core/system/Collections.h"

/// One field of the user-defined layout: its name, start column (kept, not used when writing)
/// and width in characters.
class TTextExportedField : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName MEMBER FieldName)
    Q_PROPERTY(int TextStart MEMBER TextStart)
    Q_PROPERTY(int TextWidth MEMBER TextWidth)
public:
    TTextExportedField();

    QString FieldName;
    int TextStart = 0;
    int TextWidth = 0;

};

class TTextExportedFields : public TCollection
{
    Q_OBJECT
public:
    explicit TTextExportedFields(QObject *parent = nullptr);

    TTextExportedField *Add();
    TTextExportedField *GetItem(int index) const { return ItemAs<TTextExportedField>(index); }
    /// The first item whose FieldName equals \a name exactly (case-sensitive), or nullptr.
    TTextExportedField *FindField(const QString &name) const;
};
