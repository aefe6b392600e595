/*
 * Keeps the user's column widths as a typed collection: the item class given to the constructor is
 * what the casts in Add and GetItem rely on.
 */
#include "core/writers/TextExportedFields.h"

TTextExportedField::TTextExportedField() = default;

TTextExportedFields::TTextExportedFields(QObject *parent)
    : TCollection(ItemClass<TTextExportedField>(), parent)
{
}

TTextExportedField *TTextExportedFields::Add()
{
    return static_cast<TTextExportedField *>(TCollection::Add());
}

TTextExportedField *TTextExportedFields::FindField(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->FieldName == name)
            return GetItem(i);
    }
    return nullptr;
}
