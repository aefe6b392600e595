#pragma once

// File-name edits: a text edit with buttons at its right.
//
// TcxCustomFilenameEdit is the base: it keeps the buttons (AddButton, rebuilt by
// RebuildButtons from the virtual CreateButtons of the subclass), and a button press fires the
// properties' OnButtonClick (and buttonClick) before the subclass's action runs.
// TcxFilenameEdit has one button that opens the open or save file dialog and puts the chosen
// path into the edit. Subclasses add buttons (a drop-down of LookupItems, a folder browser) by
// overriding CreateButtons and DoButtonClick; their constructors call RebuildButtons.

#include <QFlags>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;

enum TDialogKind { dkOpen, dkSave };

/// Options of the file dialog, as the dialogs take them.
enum TOpenOption {
    ofOverwritePrompt = 0x001,    ///< saving over an existing file asks first
    ofHideReadOnly = 0x002,       ///< no read-only choice (the dialogs here never offer one)
    ofAllowMultiSelect = 0x004,   ///< several files may be chosen (the text gets the first)
    ofPathMustExist = 0x008,
    ofFileMustExist = 0x010,      ///< only an existing file is accepted
    ofNoDereferenceLinks = 0x020, ///< a chosen symbolic link is kept as the link's path
    ofEnableSizing = 0x040,       ///< the dialog can be resized (always here)
    ofForceShowHidden = 0x080,    ///< hidden files are listed
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

class TcxCustomFilenameEdit;

/// The properties object of the edits.
struct TcxFilenameEditProperties
{
    /// Called with the edit and the button index when a button is pressed, before the action.
    std::function<void(TcxCustomFilenameEdit *sender, int buttonIndex)> OnButtonClick;
    /// Texts a drop-down button of a subclass offers (filled by the owner).
    QStringList LookupItems;
};

class TcxCustomFilenameEdit : public QWidget
{
    Q_OBJECT
public:
    explicit TcxCustomFilenameEdit(QWidget *parent = nullptr);
    ~TcxCustomFilenameEdit() override;

    QLineEdit *Edit() const { return m_edit; }
    TcxFilenameEditProperties &Properties() { return m_properties; }
    const TcxFilenameEditProperties &Properties() const { return m_properties; }
    /// Copies the properties (OnButtonClick and LookupItems).
    void SetProperties(const TcxFilenameEditProperties &properties) { m_properties = properties; }

    int ButtonCount() const { return int(m_buttons.size()); }
    QToolButton *ButtonAt(int index) const;
    /// Drops every button and lets CreateButtons add them again.
    void RebuildButtons();
    /// Adds a button: an ellipsis button for a negative \a glyph, else the glyph of that
    /// number (0 open, 1 save, 2 drop-down arrow, 3 folder); returns it.
    QToolButton *AddButton(int glyph);
    /// The glyph number a button was made with.
    int ButtonGlyph(int index) const;

    /// Presses button \a index: OnButtonClick, buttonClick, then ButtonAction.
    virtual void DoButtonClick(int index);

signals:
    void textChanged(const QString &text);
    /// A button was pressed; sent before its action runs.
    void buttonClick(int index);

protected:
    /// Adds the subclass's buttons (AddButton); called by RebuildButtons.
    virtual void CreateButtons() {}
    /// What button \a index does.
    virtual void ButtonAction(int index) { Q_UNUSED(index) }

private:
    QLineEdit *m_edit = nullptr;
    std::vector<QToolButton *> m_buttons;
    std::vector<int> m_glyphs;
    TcxFilenameEditProperties m_properties;
};

class TcxFilenameEdit : public TcxCustomFilenameEdit
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ GetFileName WRITE SetFileName)
public:
    explicit TcxFilenameEdit(QWidget *parent = nullptr);

    QString GetFileName() const;
    void SetFileName(const QString &fileName);

    TDialogKind Kind() const { return m_kind; }
    /// A change of kind swaps the button's glyph at once.
    void SetKind(TDialogKind kind);
    /// Pairs of description and pattern separated by "|" ("CSV files|*.csv|All|*.*").
    QString Filter;
    QString InitialDir;
    QString DefaultExt;
    QString Title;
    TOpenOptions Options = TOpenOptions(ofHideReadOnly) | ofEnableSizing;

    /// The file dialog's button (the last one).
    QToolButton *Button() const { return ButtonAt(ButtonCount() - 1); }

    /// Copies Filter, InitialDir, DefaultExt, Title, Options and Kind of \a other.
    void Assign(const TcxFilenameEdit &other);

    /// Shows the dialog; on OK the edit takes the chosen path.
    void BrowseFile();
    /// The dialog's start: folder and file name for the current text (see BrowseFile).
    void DialogStart(QString &folder, QString &fileName) const;

    /// The "|"-separated filter as file-dialog name filters ("CSV files (*.csv)").
    static QStringList NameFilters(const QString &filter);

protected:
    void CreateButtons() override;
    void ButtonAction(int index) override;

private:
    TDialogKind m_kind = dkOpen;
};
