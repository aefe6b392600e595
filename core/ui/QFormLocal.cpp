/*
 * Moves texts between a form's objects and a language source. Property paths are resolved to
 * widgets, and their texts are read or written as plain strings or comma text. Before the first
 * language is applied the design texts are kept in m_originals; applying a section first puts
 * those back for keys the language lacks, then writes the section's entries, and leaving all
 * languages restores and drops them. Saving walks the owned objects the other way, into the source
 * or into m_originals. The source works on one current section, so the section is set before each
 * read, erase or write.
 */
#include "core/ui/QFormLocal.h"

#include "core/system/NamedTexts.h"
#include "core/ui/QLocalUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// ---- Property access on widgets ----

QTabWidget *TabWidgetOfPage(QObject *object, int &index)
{
    // The caption of a page belongs to its tab widget, not to the page. QTabWidget keeps its pages
    // in an inner QStackedWidget, so the tab widget is the page's grandparent; with any other
    // parents the answer is null and the index -1.
    auto *page = qobject_cast<QWidget *>(object);
    auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(page) : -1;
    return index >= 0 ? tabs : nullptr;
}

/// The Qt property that stands for a property name of the language files; empty for none.
QByteArray QtPropertyOf(const QObject *object, const QString &name)
{
    const QMetaObject *meta = object->metaObject();
    const QByteArray exact = name.toLatin1();
    // An exact match wins, so a language file may also use a Qt property name such as "toolTip"
    // directly.
    if (meta->indexOfProperty(exact.constData()) >= 0)
        return exact;
    if (name == QLatin1String("Caption")) {
        if (qobject_cast<const QAction *>(object) || qobject_cast<const QLabel *>(object)
            || qobject_cast<const QAbstractButton *>(object))
            return "text";
        if (qobject_cast<const QGroupBox *>(object) || qobject_cast<const QMenu *>(object))
            return "title";
        // An embedded panel shows no title, so it has no caption; only a window maps to
        // windowTitle.
        if (const auto *w = qobject_cast<const QWidget *>(object); w && w->isWindow())
            return "windowTitle";
        return QByteArray();
    }
    if (name == QLatin1String("Hint"))
        return meta->indexOfProperty("toolTip") >= 0 ? QByteArray("toolTip") : QByteArray();
    // Guards the access to the first character below.
    if (name.isEmpty())
        return QByteArray();
    // Last attempt: the same name with a small first letter, so "ToolTip" finds "toolTip".
    QByteArray lower = exact;
    lower[0] = char(QChar::toLower(uint(lower[0])));
    return meta->indexOfProperty(lower.constData()) >= 0 ? lower : QByteArray();
}

// Depth first, each node before its children: A with children A1 and A2, followed by B, gives A,
// A1, A2, B. Reading and writing both rely on this order, since a text is tied to its node by
// position alone.
void CollectTreeNodes(QTreeWidgetItem *item, QList<QTreeWidgetItem *> &list)
{
    for (int i = 0; i < item->childCount(); ++i) {
        list << item->child(i);
        CollectTreeNodes(item->child(i), list);
    }
}

QList<QTreeWidgetItem *> TreeNodes(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> list;
    // The invisible root stands for no visible entry and is itself not put in the list.
    CollectTreeNodes(tree->invisibleRootItem(), list);
    return list;
}

/// The texts of a list-like property ("Items"); false when the object has none.
bool ReadItems(QObject *object, QStringList &items)
{
    items.clear();
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return true;
    }
    if (auto *list = qobject_cast<QListWidget *>(object)) {
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        return true;
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        for (QTreeWidgetItem *node : TreeNodes(tree))
            items << node->text(0);
        return true;
    }
    return false;
}

// Changes texts in place and never adds or removes entries, so the number of entries stays as it
// was. The shorter side sets the limit: two texts for three entries leave the third as it is. True
// means the object has a list, even when nothing was written.
bool WriteItems(QObject *object, const QStringList &items)
{
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        for (int i = 0; i < combo->count() && i < items.size(); ++i)
            combo->setItemText(i, items[i]);
        return true;
    }
    if (auto *list = qobject_cast<QListWidget *>(object)) {
        for (int i = 0; i < list->count() && i < items.size(); ++i)
            list->item(i)->setText(items[i]);
        return true;
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        // Holds back repainting while the nodes change one by one.
        tree->setUpdatesEnabled(false);
        const QList<QTreeWidgetItem *> nodes = TreeNodes(tree);
        for (int i = 0; i < nodes.size() && i < items.size(); ++i)
            nodes[i]->setText(0, items[i]);
        tree->setUpdatesEnabled(true);
        return true;
    }
    return false;
}

/// The column captions of a tree or table.
QAbstractItemModel *ColumnsModel(QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    return view ? view->model() : nullptr;
}

/// Walks the object part of \a segments (all but the last) through object properties.
/// Answers the object reached and whether the walk stopped at a column collection.
QObject *WalkPath(QObject *object, const QStringList &segments, bool &columns)
{
    columns = false;
    for (int i = 0; i + 1 < segments.size() && object; ++i) {
        // "Columns" counts only as the last segment but one. In "Columns.Caption" that is i = 0 of
        // 2 segments, and the object reached is the view itself, because its column captions live
        // in the model's header.
        if (segments[i] == QLatin1String("Columns") && i + 2 == segments.size()) {
            columns = ColumnsModel(object) != nullptr;
            return columns ? object : nullptr;
        }
        const QByteArray name = segments[i].toLatin1();
        const int index = object->metaObject()->indexOfProperty(name.constData());
        if (index < 0)
            return nullptr;
        // A property that holds no object yields null, which ends the loop and makes the whole
        // path name nothing.
        object = object->metaObject()->property(index).read(object).value<QObject *>();
    }
    return object;
}

/// The object and property a property path names: \a columns tells a column collection
/// (only its "Caption" counts); null for a path that names nothing.
QObject *ResolvePropertyPath(QObject *object, const QString &path, QString &last, bool &columns)
{
    if (!object || path.isEmpty())
        return nullptr;
    const QStringList segments = path.split(QLatin1Char('.'));
    // For a path without a dot the walk does nothing and the object itself is returned.
    object = WalkPath(object, segments, columns);
    last = segments.constLast();
    // "Columns.Width", for example, resolves to nothing.
    if (columns && last != QLatin1String("Caption"))
        return nullptr;
    return object;
}

} // namespace

// ---- Creation ----

TQFormLocalizer::TQFormLocalizer(QObject *owner) : TQCustomLocalizer(owner)
{
    if (!owner)
        throw EQLocalError(GetNamedText(QStringLiteral("sQLocalNoOwner"),
                                        QStringLiteral("Owner is not specified!")));
    // One localizer per form: FormLocalizerOf returns a single direct child, so a second one would
    // make its answer ambiguous. The test against this is needed because the base constructor was
    // already given the owner.
    for (QObject *child : owner->children()) {
        if (child != this && qobject_cast<TQFormLocalizer *>(child)) {
            setParent(nullptr);   // not left behind on the form that refused it
            throw EQLocalError(FormatNamedText(
                QStringLiteral("sQLocalDuplicate"),
                QStringLiteral("'%s' already contains instance of %s class!"),
                {owner->objectName(), QStringLiteral("TQFormLocalizer")}));
        }
    }
    m_propNames = {QStringLiteral("Caption"), QStringLiteral("Hint")};
}

// ApplySection tests this mark and from then on leaves the form's texts alone.
TQFormLocalizer::~TQFormLocalizer() { SetDestroying(); }

TQFormLocalizer *FormLocalizerOf(const QObject *form)
{
    // Searches direct children only, so a localizer belonging to an embedded frame is not mistaken
    // for the form's own.
    return form ? form->findChild<TQFormLocalizer *>(QString(), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void TQFormLocalizer::Assign(const TQFormLocalizer &other)
{
    SetSource(other.Source());
    ClearBeforeSave = other.ClearBeforeSave;
    OnLanguageChanging = other.OnLanguageChanging;
    OnLanguageChanged = other.OnLanguageChanged;
    // Goes before the copy of m_originals, because with an active language the setter edits that
    // list itself. The dependencies and exclusions are assigned as fields, so their setters do not
    // run Localize in between.
    SetPropNames(other.m_propNames);
    m_originals = other.m_originals;
    m_dependencies = other.m_dependencies;
    m_excluded = other.m_excluded;
    SaveOptions = other.SaveOptions;
    OnPropertyLocalizing = other.OnPropertyLocalizing;
    OnPropertyLocalized = other.OnPropertyLocalized;
    OnPropertySaving = other.OnPropertySaving;
    OnPropertySaved = other.OnPropertySaved;
}

// ---- Property texts ----

bool TQFormLocalizer::GetPropertyText(QObject *object, const QString &path, QString &text)
{
    // The text is empty whenever the answer is false. The cases are tried from special to general:
    // column captions, list items, the tab of a page, then a plain Qt property.
    text.clear();
    QString last;
    bool columns = false;
    object = ResolvePropertyPath(object, path, last, columns);
    if (!object)
        return false;
    if (columns) {
        QAbstractItemModel *model = ColumnsModel(object);
        QStringList captions;
        for (int i = 0; i < model->columnCount(); ++i)
            captions << model->headerData(i, Qt::Horizontal).toString();
        // Several captions travel as one comma text, and SetPropertyText splits it again in the
        // same column order.
        text = ToCommaText(captions);
        return true;
    }
    // An object without a list of its own falls through to an ordinary property of that name.
    if (last == QLatin1String("Items")) {
        QStringList items;
        if (ReadItems(object, items)) {
            text = ToCommaText(items);
            return true;
        }
    }
    int tab = -1;
    // Must come before the general lookup, where a plain page widget has no caption property.
    if (last == QLatin1String("Caption")) {
        if (QTabWidget *tabs = TabWidgetOfPage(object, tab)) {
            text = tabs->tabText(tab);
            return true;
        }
    }
    const QByteArray name = QtPropertyOf(object, last);
    if (name.isEmpty())
        return false;
    const QVariant value = object->property(name.constData());
    // Tested before the conversion to a string, which would not keep the entries of a list apart.
    if (value.typeId() == QMetaType::QStringList)
        text = ToCommaText(value.toStringList());
    else if (value.canConvert<QString>())
        text = value.toString();
    else
        return false;
    return true;
}

// The counterpart of GetPropertyText, with the same order of cases. Without saveEmpty, a column,
// tab or string property that is empty at present stays empty, and the call still answers true.
bool TQFormLocalizer::SetPropertyText(QObject *object, const QString &path, const QString &text,
                                      bool saveEmpty)
{
    QString last;
    bool columns = false;
    object = ResolvePropertyPath(object, path, last, columns);
    if (!object)
        return false;
    if (columns) {
        QAbstractItemModel *model = ColumnsModel(object);
        const QStringList parts = FromCommaText(text);
        // Surplus texts are ignored and surplus columns keep their captions.
        for (int i = 0; i < model->columnCount() && i < parts.size(); ++i) {
            if (!saveEmpty && model->headerData(i, Qt::Horizontal).toString().isEmpty())
                continue;
            model->setHeaderData(i, Qt::Horizontal, parts[i]);
        }
        return true;
    }
    if (last == QLatin1String("Items") && WriteItems(object, FromCommaText(text)))
        return true;
    int tab = -1;
    if (last == QLatin1String("Caption")) {
        if (QTabWidget *tabs = TabWidgetOfPage(object, tab)) {
            if (saveEmpty || !tabs->tabText(tab).isEmpty())
                tabs->setTabText(tab, text);
            return true;
        }
    }
    const QByteArray name = QtPropertyOf(object, last);
    if (name.isEmpty())
        return false;
    const QVariant current = object->property(name.constData());
    if (current.typeId() == QMetaType::QStringList)
        return object->setProperty(name.constData(), FromCommaText(text));
    if (!saveEmpty && current.toString().isEmpty())
        return true;   // an empty design text stays empty
    return object->setProperty(name.constData(), text);
}

// ---- Applying a language ----

void TQFormLocalizer::Localize()
{
    if (!Form())
        return;
    QString section = Form()->objectName();
    // Runs after the section name is chosen and before the section is read.
    if (OnBeforeLocalize)
        OnBeforeLocalize(this, section);
    ApplySection(section);
}

QObject *TQFormLocalizer::FindPropertyOwner(const QString &key, QString &property) const
{
    QObject *current = Form();
    QString rest = key;
    // Takes one name off the key per round. "Frame1.Label1.Caption" goes from the form to Frame1,
    // then to Label1, and leaves "Caption" as the property. A key without a dot belongs to the
    // form itself.
    while (current && rest.contains(QLatin1Char('.'))) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QString part = rest.left(dot);
        // Excluding one name on the way shuts out everything below it.
        if (m_excluded.contains(part))
            return nullptr;
        // Objects are tried before property paths, so an object that bears the name of a path's
        // first segment takes precedence.
        if (QObject *child = FindOwnedObject(current, part)) {
            current = child;
            rest = rest.mid(dot + 1);
            continue;
        }
        // A remainder with a dot is accepted only if it is listed in m_propNames in full.
        if (m_propNames.contains(rest))
            break;   // a property path of the object reached ("Columns.Caption")
        return nullptr;
    }
    property = rest;
    return current;
}

void TQFormLocalizer::LocalizeProperty(QObject *object, const QString &property,
                                       const QString &value, const QStringList &allowed)
{
    // FindPropertyOwner does not check a plain property name, so the filter is applied here.
    // RestoreOriginals passes its own list instead of m_propNames.
    if (!allowed.contains(property))
        return;
    bool allow = true;
    QString newValue = value;
    // The handler may change the new value or refuse it; the event after the write reports the
    // changed value.
    DoPropertyLocalizing(object, property, newValue, allow);
    if (!allow)
        return;
    SetPropertyText(object, property, newValue, SaveOptions.testFlag(soSaveEmpty));
    DoPropertyLocalized(object, property, newValue);
}

void TQFormLocalizer::ApplySection(const QString &section)
{
    if (Destroying())
        return;
    auto *form = qobject_cast<QWidget *>(Form());
    TQCustomLanguageSource *source = Source();
    // Covers both no language (-1) and an index past the end of the list. The form then returns to
    // left-to-right layout and its design texts.
    if (!source || source->ActiveLanguage() < 0
        || source->ActiveLanguage() >= source->Languages().size()) {
        ApplyBiDiAndCharset(form, DEFAULT_CHARSET, bdLeftToRight);
        RestoreAllOriginals();
        return;
    }
    ApplyBiDiAndCharset(form, source->ActiveSettings()->GetFontCharSet(),
                        source->ActiveSettings()->GetBiDiMode());
    // ReadSectionValues and the other section calls work on the current section, so this has to
    // come first.
    source->SetSection(section);
    QStringList entries;
    source->ReadSectionValues(entries);
    QStringList keys;
    // Keys are compared in lower case, so an entry that differs from the stored key only in case
    // still counts as present.
    for (const QString &entry : entries)
        keys << entry.section(QLatin1Char('='), 0, 0).toLower();
    // Keys the language lacks show their design texts.
    for (const QString &original : m_originals) {
        // Everything up to the first "=" is the key and all that follows is the text:
        // "Label1.Caption=a=b" holds the text "a=b". Stored design texts are encoded and have to
        // be decoded, while the source's entries are used as read.
        const QString key = original.section(QLatin1Char('='), 0, 0);
        if (keys.contains(key.toLower()))
            continue;
        QString property;
        if (QObject *object = FindPropertyOwner(key, property))
            LocalizeProperty(object, property,
                             DecodeLngText(original.section(QLatin1Char('='), 1)), m_propNames);
    }
    for (const QString &entry : entries) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString key = entry.left(eq);
        // Tests the full key, so a single text such as "Label1.Caption" can be excluded; object
        // names are tested in FindPropertyOwner.
        if (m_excluded.contains(key))
            continue;
        QString property;
        QObject *object = FindPropertyOwner(key, property);
        if (!object)
            continue;
        try {
            LocalizeProperty(object, property, entry.mid(eq + 1), m_propNames);
        } catch (Exception &e) {
            // Puts the key in front of the message, so that the report tells which entry failed,
            // and rethrows the same exception.
            e.SetMessage(key + QStringLiteral(":\n") + e.Message());
            throw;
        }
    }
}

void TQFormLocalizer::ApplyBiDiAndCharset(QWidget *form, int charset, TBiDiMode mode)
{
    Q_UNUSED(charset)   // fonts are Unicode: the character set selects nothing here
    if (!form)
        return;
    // Every mode other than bdLeftToRight lays the form out from right to left.
    const Qt::LayoutDirection direction =
        mode == bdLeftToRight ? Qt::LeftToRight : Qt::RightToLeft;
    form->setLayoutDirection(direction);
    for (QObject *object : OwnedObjects(form)) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (!widget)
            continue;
        // Frames own objects of their own, so they are descended into. Without soIncludeFrames a
        // frame gets the direction set like any other widget.
        if (widget->inherits("TBaseFrame") && SaveOptions.testFlag(soIncludeFrames))
            ApplyBiDiAndCharset(widget, charset, mode);
        else
            widget->setLayoutDirection(direction);
    }
}

// ---- Design texts ----

void TQFormLocalizer::StoreOriginals()
{
    // Must run while the design texts are still shown, since it records whatever the objects hold
    // now. The empty section has no effect when a target list is given.
    m_originals.clear();
    SaveComponentTree(Form(), m_propNames, QString(), &m_originals);
}

void TQFormLocalizer::RestoreOriginals(const QStringList &properties, bool remove)
{
    // Loops over a copy, because removeOne changes m_originals on the way.
    const QStringList originals = m_originals;
    for (const QString &original : originals) {
        const QString key = original.section(QLatin1Char('='), 0, 0);
        QString property;
        QObject *object = FindPropertyOwner(key, property);
        // Entries of other properties stay stored. An entry whose object cannot be found writes
        // nothing, but is still dropped when remove is set.
        if (object && !properties.contains(property))
            continue;
        if (object)
            LocalizeProperty(object, property,
                             DecodeLngText(original.section(QLatin1Char('='), 1)), properties);
        if (remove)
            m_originals.removeOne(original);
    }
}

void TQFormLocalizer::RestoreAllOriginals() { RestoreOriginals(m_propNames, true); }

void TQFormLocalizer::DoLanguageChanging(int newIndex, bool &allow)
{
    TQCustomLocalizer::DoLanguageChanging(newIndex, allow);
    // Stores only on the step from no language to one. On a change from language 0 to 1 the form
    // shows translated texts, and storing those would lose the design texts.
    if ((!Source() || Source()->ActiveLanguage() == -1) && newIndex >= 0)
        StoreOriginals();
}

void TQFormLocalizer::DoLanguageChanged()
{
    // The design texts are back in place before the base class handles the change.
    if (!Source() || Source()->ActiveLanguage() == -1)
        RestoreAllOriginals();
    TQCustomLocalizer::DoLanguageChanged();
}

// ---- Settings ----

void TQFormLocalizer::SetPropNames(const QStringList &names)
{
    if (names == m_propNames)
        return;
    // Stored design texts belong to an active language; without one, the new list is simply taken
    // over.
    if (Source() && Source()->ActiveLanguage() >= 0) {
        // Going from Caption and Hint to Caption and Items makes Hint leave and Items join;
        // Caption is not touched.
        QStringList leaving, joining;
        for (const QString &name : m_propNames) {
            if (!names.contains(name))
                leaving << name;
        }
        for (const QString &name : names) {
            if (!m_propNames.contains(name))
                joining << name;
        }
        // Has to run before m_propNames changes, since FindPropertyOwner looks up dotted paths
        // such as "Columns.Caption" in the old list.
        RestoreOriginals(leaving, true);
        // The joining properties were not localized so far, so what they show now is recorded as
        // their design text.
        SaveComponentTree(Form(), joining, QString(), &m_originals);
    }
    m_propNames = names;
}

void TQFormLocalizer::SetDependencies(const QStringList &dependencies)
{
    if (dependencies == m_dependencies)
        return;
    m_dependencies = dependencies;
    // Applies the language again under the new setting; the test for an equal list above spares
    // this work.
    Localize();
}

void TQFormLocalizer::SetExcluded(const QStringList &excluded)
{
    if (excluded == m_excluded)
        return;
    m_excluded = excluded;
    Localize();
}

// ---- Saving ----

void TQFormLocalizer::Save()
{
    TQCustomLanguageSource *source = Source();
    if (ClearBeforeSave && source && source->ActiveLanguage() >= 0) {
        // The form's own section is cleared (not whichever happens to be current).
        source->SetSection(Form()->objectName());
        source->EraseSection();
    }
    SaveSection(Form()->objectName());
}

void TQFormLocalizer::SaveSection(const QString &section)
{
    // A null target sends the texts to the source. Without an active language nothing is written.
    if (Source() && Source()->ActiveLanguage() >= 0)
        SaveComponentTree(Form(), m_propNames, section, nullptr);
}

void TQFormLocalizer::SaveComponentTree(QObject *component, const QStringList &properties,
                                        const QString &section, QStringList *target)
{
    // The form is checked for exclusion under its own name, everything else under its path from
    // the form.
    const QString path = component == Form() ? Form()->objectName()
                                              : GetComponentPath(component, Form());
    if (!m_excluded.contains(path))
        SaveComponentProperties(component, properties, section, target);
    for (QObject *object : OwnedObjects(component)) {
        // The localizer is itself owned by the form and has no texts to save.
        if (object == this)
            continue;
        if (object->inherits("TBaseFrame") && SaveOptions.testFlag(soIncludeFrames)) {
            // The recursive call saves the frame's own properties as well and makes the exclusion
            // test for them.
            SaveComponentTree(object, properties, section, target);
        } else if (!m_excluded.contains(GetComponentPath(object, Form()))) {
            SaveComponentProperties(object, properties, section, target);
        }
    }
}

QString TQFormLocalizer::ResolveDependency(QObject *component, const QString &path,
                                           QObject *&master) const
{
    master = component;
    // Remembers each property passed, to detect loops. With "Hint=Caption" alone, Hint leads to
    // Caption of the same component; with "Caption=Hint" added, the chain comes back to Hint and
    // the original path is returned.
    QStringList visited = {path};
    QString current = path;
    for (;;) {
        QString next;
        for (const QString &entry : m_dependencies) {
            if (entry.section(QLatin1Char('='), 0, 0) == current) {
                // The first matching entry counts. An empty right side ends the chain like a
                // missing entry.
                next = entry.section(QLatin1Char('='), 1);
                break;
            }
        }
        if (next.isEmpty())
            break;
        if (visited.contains(next))
            return path;   // a loop: the property stands for itself
        visited << next;
        current = next;
    }
    if (current == path)
        return path;
    // The object part must be a chain of object properties through components.
    const QStringList segments = current.split(QLatin1Char('.'));
    QObject *object = component;
    for (int i = 0; i + 1 < segments.size(); ++i) {
        const QByteArray name = segments[i].toLatin1();
        const int index = object->metaObject()->indexOfProperty(name.constData());
        QObject *next = index < 0 ? nullptr
                                  : object->metaObject()->property(index).read(object)
                                        .value<QObject *>();
        // A missing or empty object on the way cancels the dependency: the component and its own
        // path are returned.
        if (!next) {
            master = component;
            return path;
        }
        object = next;
    }
    master = object;
    return segments.constLast();
}

// Serves two purposes: with a target it collects encoded "key=text" entries there, without one it
// writes to the source and raises the saving events.
bool TQFormLocalizer::SaveComponentProperties(QObject *component, const QStringList &properties,
                                              const QString &section, QStringList *target)
{
    for (const QString &property : properties) {
        QString own;
        if (!GetPropertyText(component, property, own))
            continue;
        QObject *object = component;
        QString path = property;
        QObject *master = nullptr;
        const QString resolved = ResolveDependency(component, property, master);
        if (master != component || resolved != property) {
            QString masterText;
            GetPropertyText(master, resolved, masterText);
            // An empty master text equals an empty own text; with this option such a match does
            // not redirect the key.
            const bool ignored = masterText.isEmpty()
                                 && SaveOptions.testFlag(soIgnoreDependencyIfEmpty);
            // Equal texts are saved under the master's key, so a label that repeats its master's
            // caption adds no entry of its own. A differing text keeps the component's own key.
            if (masterText == own && !ignored) {
                object = master;
                path = resolved;
            }
        }
        if (own.trimmed().isEmpty() && !SaveOptions.testFlag(soSaveEmpty))
            continue;
        const QString key = GetPropertyKey(object, Form(), path);
        if (key.isEmpty())
            continue;
        if (target) {
            // The "=" belongs to the prefix, so that "Hint" does not match an entry for "Hint2".
            const QString prefix = key + QLatin1Char('=');
            const QString entry = prefix + EncodeLngText(own);
            bool replaced = false;
            // Replaces an entry with the same key, which keeps one entry per key when components
            // share a master.
            for (QString &existing : *target) {
                if (existing.startsWith(prefix)) {
                    existing = entry;
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                *target << entry;
            continue;
        }
        TQCustomLanguageSource *source = Source();
        if (!source)
            continue;
        source->SetSection(section.isEmpty() ? Form()->objectName() : section);
        bool allow = true;
        QString text = own;
        DoPropertySaving(object, path, text, allow);
        // A refusal also ends the saving of this component's remaining properties;
        // SaveComponentTree goes on with the next object.
        if (!allow)
            return false;
        source->WriteString(key, text);
        DoPropertySaved(object, path, text);
    }
    return true;
}

void TQFormLocalizer::UpdateLanguageFiles(QObject *component)
{
    TQCustomLanguageSource *source = Source();
    if (!source || !component)
        return;
    const int remembered = source->ActiveLanguage();
    // Switches back to the language active at the start on every way out of the function,
    // including an exception.
    struct Restore
    {
        TQCustomLanguageSource *Source;
        int Index;
        ~Restore()
        {
            // An exception leaving a destructor during unwinding would end the program, so it is
            // held here.
            try {
                Source->SetActiveLanguage(Index);
            } catch (...) {
            }
        }
    } restore{source, remembered};
    const QString formName = Form()->objectName();
    for (int i = 0; i < source->Languages().size(); ++i) {
        source->SetActiveLanguage(i);
        // Localizing on the change made another section current: work on the component's.
        source->SetSection(component->objectName());
        QStringList entries;
        source->ReadSectionValues(entries);
        // The kept entries are written back in sorted order.
        entries.sort();
        // Entries were read beforehand; the section is emptied so that those not kept disappear
        // from it.
        source->EraseSection();
        QStringList kept;
        for (const QString &entry : entries) {
            const QString key = entry.section(QLatin1Char('='), 0, 0);
            // The first name of the key decides: "Label1.Caption" is judged by Label1, and a plain
            // "Caption" by the form's name.
            const QString part = key.contains(QLatin1Char('.'))
                                     ? key.section(QLatin1Char('.'), 0, 0) : formName;
            if (m_excluded.contains(part))
                continue;
            // Keeps an entry as long as the form itself or an owned object of that name still
            // stands behind it.
            if (part == formName || FindOwnedObject(Form(), part))
                kept << entry;
        }
        source->WriteSectionValues(kept);
    }
}

// ---- Events ----

void TQFormLocalizer::DoPropertyLocalizing(QObject *object, const QString &property,
                                           QString &value, bool &allow)
{
    // Without a handler the value and allow stay as the caller set them, so the text is applied.
    if (OnPropertyLocalizing)
        OnPropertyLocalizing(this, object, property, value, allow);
}

void TQFormLocalizer::DoPropertyLocalized(QObject *object, const QString &property,
                                          const QString &value)
{
    if (OnPropertyLocalized)
        OnPropertyLocalized(this, object, property, value);
}

void TQFormLocalizer::DoPropertySaving(QObject *object, const QString &property, QString &value,
                                       bool &allow)
{
    // The handler can change the text that is written to the source or refuse it; the object's
    // shown text is not altered here.
    if (OnPropertySaving)
        OnPropertySaving(this, object, property, value, allow);
}

void TQFormLocalizer::DoPropertySaved(QObject *object, const QString &property,
                                      const QString &value)
{
    // Raised after the write with the text as written, including a handler's change.
    if (OnPropertySaved)
        OnPropertySaved(this, object, property, value);
}
