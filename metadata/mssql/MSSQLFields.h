#pragma once

// Columns of SQL Server tables and views: TMSField read from either catalog (with identity,
// defaults, bound rules and defaults, computed text, collation, key flags) and the scripts
// that add, change, rename, bind and drop a column. TMSFields is the column collection each
// table and view owns.

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

class TMSField : public TMSBaseSubItem
{
public:
    explicit TMSField(TMetaNamedItemCollection *collection) : TMSBaseSubItem(collection) {}

    // ---- Published (setters record a change; loaders write the fields directly)
    TMSFieldType FieldType = msftInt;
    QString UserType;
    int Size = 0;            ///< length (characters or bytes), precision of decimals; -1 (max)
    quint16 Precision = 0;   ///< scale of decimals
    QString Collation;
    bool IsNotNull = false;
    bool IsIdentity = false;
    qint64 IdentitySeed = 0;
    int IdentityInc = 0;
    bool NotForRepl = false;
    bool IsRowGuidCol = false;
    QString Formula;
    bool Persisted = false;
    QString DefaultValue;          ///< without one enclosing pair of parentheses
    QString DefaultConstrName;
    bool DefaultWithValues = true;
    QString DefaultObject;         ///< bound default, owner.name
    QString RuleObject;            ///< bound rule, owner.name
    bool IsPrimaryKey = false;
    bool IsUnique = false;
    QString XMLSchemaColl;
    bool IsXMLDocument = false;

    // ---- Read from the catalog
    int ColumnId = 0;
    QString BaseTypeName;
    TMSFieldType BaseType = msftUserDefined;
    bool Computed = false;
    bool AnsiPadded = false;
    int Offset = 0;
    int ByteLength = 0;
    QString OldDefaultConstrName;
    bool OldDefaultBound = false;
    bool OldRuleBound = false;
    quint16 FieldChanged = 0;   ///< one bit per property group

    void SetFieldType(TMSFieldType value) { Change(FieldType, value, 0); }
    void SetUserType(const QString &value) { Change(UserType, value, 0); }
    void SetSize(int value) { Change(Size, value, 0); }
    void SetPrecision(quint16 value) { Change(Precision, value, 0); }
    void SetCollation(const QString &value) { Change(Collation, value, 0); }
    void SetIsNotNull(bool value) { Change(IsNotNull, value, 0); }
    void SetXMLSchemaColl(const QString &value) { Change(XMLSchemaColl, value, 0); }
    void SetIsXMLDocument(bool value) { Change(IsXMLDocument, value, 0); }
    void SetIsRowGuidCol(bool value) { Change(IsRowGuidCol, value, 1); }
    void SetIsPrimaryKey(bool value) { Change(IsPrimaryKey, value, 2); }
    void SetIsUnique(bool value) { Change(IsUnique, value, 3); }
    void SetDefaultValue(const QString &value) { Change(DefaultValue, value, 5); }
    void SetDefaultConstrName(const QString &value) { Change(DefaultConstrName, value, 5); }
    void SetDefaultObject(const QString &value) { Change(DefaultObject, value, 6); }
    void SetFormula(const QString &value) { Change(Formula, value, 7); }
    void SetIsIdentity(bool value) { Change(IsIdentity, value, 8); }
    void SetIdentitySeed(qint64 value) { Change(IdentitySeed, value, 8); }
    void SetIdentityInc(int value) { Change(IdentityInc, value, 8); }
    void SetNotForRepl(bool value) { Change(NotForRepl, value, 8); }
    void SetRuleObject(const QString &value) { Change(RuleObject, value, 9); }
    void SetPersisted(bool value) { Change(Persisted, value, 10); }

    void Assign(const TMetaNamedItem &source) override;
    QString GetCreateSQL() const override;
    void ChangesApplied() override;
    void SetComment(const QString &value) override;
    void ReadDetails(TDataSet &row) override;
    QString GetDropSQL(const QString &name) const override;
    QString GetExtPropertyArgs(const QString &name) const override;
    QString GetPropertyAlterSQL(const QString &name) const override;
    QString GetRenameSQL(const QString &oldName) const override;
    QString GetPostCreateSQL() const override;

    /// The type with its length, and the XML schema collection of an xml column.
    QString GetTypeDeclaration(bool bracketed) const;
    /// The column as it stands in CREATE TABLE or ADD.
    QString GetColumnDefinition(bool noWithValues, bool allowNotNull, bool inlineKey) const;
    QString GetAlterColumnSQL(const QString &name) const;
    QString GetAddKeySQL(const QString &name, bool primary) const;
    /// The default constraint's name is one the server made (DF__table__...).
    bool IsSystemDefaultName() const;
    /// Puts a 4000-character piece of the computed text (7.0/2000 catalogs) at its place.
    void AppendFormulaChunk(const QString &chunk, int number);
    bool HasDefault() const;

    QString ParentName() const;
    bool ParentIsTable() const;

private:
    template <class T> void Change(T &field, const T &value, int bit)
    {
        if (field == value)
            return;
        field = value;
        FieldChanged |= quint16(1u << bit);
        MarkChanged(1);
    }
    QString TableStatement(const QString &clause) const;
    /// Scripts of the parent table's indexes that hold the column (drops and creates).
    bool CollectKeyIndexScripts(const QString &name, bool primaryOnly, bool uniqueOnly,
                                QString &creates, QString &drops) const;
};

class TMSFields : public TMetaTypedCollection<TMSField, TMSBaseSubObjCollection>
{
public:
    using TMetaTypedCollection::TMetaTypedCollection;

    void Assign(const TMSFields &source) { TMetaTypedCollection::Assign(source); }
    void DoRefresh() override;
    void ReadItem(TDataSet &row, int &rowData) override;
    QString GetRefreshSQL(const QString &name, const QString &owner) const override;
    /// The column by name (exact, then without case).
    TMSField *FindField(const QString &name) const;
    /// The key-status query: single-column indexes of one column (id >= 0) or of all (-1).
    QString GetKeyStatusSQL(int columnId) const;
    /// Reads every object's columns (the parent's collection loads all at once).
    bool AllObjectsMode() const;
};

} // namespace Meta
