/*
 * Gives the storage tests a font, a collection item and settings that own one font and one
 * collection of such items. The settings derive from the storage class, so one object both holds
 * the data and saves or loads it. Saved files follow the order of the property declarations, and
 * tests compare those bytes, so moving a declaration changes the expected text.
 */
#pragma once

// Small persistent classes with one published value of every kind the storage handles.

#include "core/storage/XMLStorage.h"
#include "core/system/Collections.h"

#include <QDateTime>
#include <QStringList>

class TTestFont : public TPersistent
{
    Q_OBJECT
public:
    // The values are separate bits, so a set of styles is stored as their sum: bold with underline
    // is 1 + 4 = 5.
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    Q_PROPERTY(QString FontName MEMBER FontName)
    Q_PROPERTY(int FontSize MEMBER FontSize)
    Q_PROPERTY(TFontStyles FontStyle READ GetFontStyle WRITE SetFontStyle)

    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    TFontStyles FontStyle;
    TFontStyles GetFontStyle() const { return FontStyle; }
    void SetFontStyle(TFontStyles value) { FontStyle = value; }
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TTestFont::TFontStyles)

class TTestItem : public TCollectionItem
{
    Q_OBJECT
public:
    enum TObjType { eotTable, eotView, eotQuery };
    Q_ENUM(TObjType)

    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(TObjType ObjType MEMBER ObjType)
    Q_PROPERTY(QStringList Fields MEMBER Fields)

    QString Name;
    TObjType ObjType = eotTable;
    QStringList Fields;

    void Assign(const TPersistent *source) override
    {
        // A source of another class, or a null one, fails this cast and goes to the base Assign.
        const auto *other = qobject_cast<const TTestItem *>(source);
        if (!other)
            return TPersistent::Assign(source);
        Name = other->Name;
        ObjType = other->ObjType;
        Fields = other->Fields;
    }
};

/// Stores itself, as the project does.
class TTestSettings : public TXMLStorage
{
    Q_OBJECT
public:
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(TTestItem::TObjType Kind MEMBER Kind)
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(QChar Separator MEMBER Separator)
    Q_PROPERTY(QDateTime Stamp MEMBER Stamp)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(TTestFont *Font READ Font)
    Q_PROPERTY(TCollection *Items READ Items)

    TTestSettings() : m_items(TCollection::ItemClass<TTestItem>()) {}

    bool Enabled = false;
    TTestItem::TObjType Kind = TTestItem::eotTable;
    int Count = 0;
    qint64 Big = 0;
    double Ratio = 0;
    QString Text;
    QChar Separator = QLatin1Char(';');
    QDateTime Stamp;
    QStringList Lines;
    // The property has no WRITE, so loading and assigning must fill this object in place; its
    // address never changes.
    TTestFont *Font() { return &m_font; }
    TCollection *Items() { return &m_items; }
    const TCollection *Items() const { return &m_items; }
    TTestItem *Item(int i) const { return m_items.ItemAs<TTestItem>(i); }

private:
    TTestFont m_font;
    TCollection m_items;
};

/// A derived settings class with one value of its own that is not published.
class TTestMoreSettings : public TTestSettings
{
    Q_OBJECT
public:
    Q_PROPERTY(QString Extra MEMBER Extra)
    QString Extra;
    // Has no Q_PROPERTY, so neither the storage nor Assign may carry it.
    int Unpublished = 0;
};
