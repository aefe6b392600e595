#pragma once

// The form localizer: translates a form's text properties from the active language of a
// language source, keeps the untranslated design texts to put them back, and writes the
// form's current texts into a language.
//
// Properties are named as the language files name them and mapped onto the widgets:
// "Caption" is a label's or button's text, a group box's or menu's title, a tab page's tab
// text, a window's title (or a Caption property of our own widgets); "Hint" is the tool tip;
// any other name is the widget's property of that name (first letter in either case). List
// properties are comma texts: a string-list property, "Items" of a combo box, list or tree
// (every node of a tree in order), and "Columns.Caption", the column captions of a tree or
// table. Objects are found by name below their owner form or frame (QLocalUtils).
//
// Threads: the GUI thread only. Failures: EQLocalError (creation; a property that cannot be
// set raises with the key in front of the message).

#include "core/ui/QLocal.h"

#include <QFlags>

class QWidget;

enum TQSaveOption {
    soSaveEmpty = 0x1,               ///< empty texts are written and applied too
    soIgnoreDependencyIfEmpty = 0x2, ///< a dependency whose master text is empty does not count
    soIncludeFrames = 0x4,           ///< objects owned by the form's frames are handled too
};
Q_DECLARE_FLAGS(TQSaveOptions, TQSaveOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQSaveOptions)

/// Before a property is set or saved: may change the text or refuse.
using TQPropProcessingEvent = std::function<void(QObject *sender, QObject *object,
                                                 const QString &property, QString &value,
                                                 bool &allow)>;
/// After a property was set or saved.
using TQPropProcessedEvent = std::function<void(QObject *sender, QObject *object,
                                                const QString &property, const QString &value)>;
/// Before a form is localized: may change the section.
using TQPropBeforeLocalize = std::function<void(QObject *sender, QString &section)>;

class TQFormLocalizer : public TQCustomLocalizer
{
    Q_OBJECT
public:
    /// Raises EQLocalError "Owner is not specified!" without an owner and "'%s' already
    /// contains instance of %s class!" when the owner has a form localizer.
    explicit TQFormLocalizer(QObject *owner);
    ~TQFormLocalizer() override;

    QStringList PropNames() const { return m_propNames; }
    /// With a language active, properties leaving the list get their design texts back and
    /// the design texts of those joining are kept.
    void SetPropNames(const QStringList &names);
    QStringList Originals() const { return m_originals; }
    void SetOriginals(const QStringList &originals) { m_originals = originals; }
    QStringList Dependencies() const { return m_dependencies; }
    void SetDependencies(const QStringList &dependencies);
    QStringList Excluded() const { return m_excluded; }
    void SetExcluded(const QStringList &excluded);
    TQSaveOptions SaveOptions;

    TQPropProcessingEvent OnPropertyLocalizing;
    TQPropProcessedEvent OnPropertyLocalized;
    TQPropProcessingEvent OnPropertySaving;
    TQPropProcessedEvent OnPropertySaved;
    TQPropBeforeLocalize OnBeforeLocalize;

    void Localize() override;
    void Save() override;
    void DoLanguageChanging(int newIndex, bool &allow) override;
    void DoLanguageChanged() override;
    void UpdateLanguageFiles(QObject *component) override;
    /// Copies the source, the settings and the events (OnBeforeLocalize excepted).
    void Assign(const TQFormLocalizer &other);

    virtual void ApplySection(const QString &section);
    virtual void SaveSection(const QString &section);

    /// Collects the design texts of every listed property into Originals.
    void StoreOriginals();
    /// Puts back the design texts of the properties in \a properties; \a remove drops them
    /// from Originals.
    void RestoreOriginals(const QStringList &properties, bool remove);
    void RestoreAllOriginals();

    /// The object a key names and the property part of the key; null when none.
    QObject *FindPropertyOwner(const QString &key, QString &property) const;
    /// Sets the reading order of the form and its objects (the character set has no effect
    /// on Unicode fonts and is only kept).
    void ApplyBiDiAndCharset(QWidget *form, int charset, TBiDiMode mode);

    /// The text of property \a path of \a object; false when it has none.
    static bool GetPropertyText(QObject *object, const QString &path, QString &text);
    /// Sets it; empty texts only with \a saveEmpty, and never over an empty design text
    /// without it. False when the object has no such property.
    static bool SetPropertyText(QObject *object, const QString &path, const QString &text,
                                bool saveEmpty);

protected:
    virtual void DoPropertyLocalizing(QObject *object, const QString &property, QString &value,
                                      bool &allow);
    virtual void DoPropertyLocalized(QObject *object, const QString &property,
                                     const QString &value);
    virtual void DoPropertySaving(QObject *object, const QString &property, QString &value,
                                  bool &allow);
    virtual void DoPropertySaved(QObject *object, const QString &property,
                                 const QString &value);

private:
    QObject *Form() const { return parent(); }
    void LocalizeProperty(QObject *object, const QString &property, const QString &value,
                          const QStringList &allowed);
    /// False when a saving event refused (the component's remaining properties are skipped).
    bool SaveComponentProperties(QObject *component, const QStringList &properties,
                                 const QString &section, QStringList *target);
    void SaveComponentTree(QObject *component, const QStringList &properties,
                           const QString &section, QStringList *target);
    QString ResolveDependency(QObject *component, const QString &path,
                              QObject *&master) const;

    QStringList m_propNames;
    QStringList m_originals;
    QStringList m_dependencies;
    QStringList m_excluded;
};

/// The form localizer of \a form, or null.
TQFormLocalizer *FormLocalizerOf(const QObject *form);
