/*
 * Joins a text field and a row of tool buttons in one widget, and turns a button press into a file
 * dialog whose result goes back into the text. The two vectors of buttons and glyph numbers run in
 * parallel, so AddButton appends to both and RebuildButtons clears both. The text field is the
 * only store of the file name, so typed, assigned and chosen paths all reach textChanged the same
 * way.
 */
#include "core/ui/cxDvsEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

// ---- TcxCustomFilenameEdit ----

TcxCustomFilenameEdit::TcxCustomFilenameEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    layout->addWidget(m_edit, 1);
    setFocusProxy(m_edit);
    // A label's accelerator gives its buddy the focus only when the buddy takes focus
    // itself; the text field then gets it through the proxy (Tab passes over the proxied
    // edit itself and stops at the text field).
    setFocusPolicy(m_edit->focusPolicy());
    connect(m_edit, &QLineEdit::textChanged, this, &TcxCustomFilenameEdit::textChanged);
}

TcxCustomFilenameEdit::~TcxCustomFilenameEdit() = default;

QToolButton *TcxCustomFilenameEdit::ButtonAt(int index) const
{
    return index >= 0 && index < ButtonCount() ? m_buttons[size_t(index)] : nullptr;
}

// The -1 for a bad index is also what a button made with AddButton(-1) reports.
int TcxCustomFilenameEdit::ButtonGlyph(int index) const
{
    return index >= 0 && index < ButtonCount() ? m_glyphs[size_t(index)] : -1;
}

void TcxCustomFilenameEdit::RebuildButtons()
{
    setUpdatesEnabled(false);
    // Deleting a button also takes it out of the layout, so only the two vectors are left to
    // clear.
    for (QToolButton *button : m_buttons)
        delete button;
    m_buttons.clear();
    m_glyphs.clear();
    CreateButtons();
    setUpdatesEnabled(true);
    update();
}

QToolButton *TcxCustomFilenameEdit::AddButton(int glyph)
{
    auto *button = new QToolButton(this);
    const int index = ButtonCount();
    button->setObjectName(QStringLiteral("Button%1").arg(index));
    switch (glyph) {
    case 0: button->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton)); break;
    case 1: button->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton)); break;
    case 2: button->setArrowType(Qt::DownArrow); break;
    case 3: button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon)); break;
    // Numbers above 3 end here too, not just negative ones.
    default: button->setText(QStringLiteral("...")); break;
    }
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
    m_buttons.push_back(button);
    m_glyphs.push_back(glyph);
    // The handler captures the button and looks up its index at click time, so DoButtonClick gets
    // the button's present position.
    connect(button, &QToolButton::clicked, this, [this, button] {
        for (int i = 0; i < ButtonCount(); ++i) {
            if (m_buttons[size_t(i)] == button) {
                DoButtonClick(i);
                return;
            }
        }
    });
    return button;
}

void TcxCustomFilenameEdit::DoButtonClick(int index)
{
    // The owner's callback runs first, so a Filter or InitialDir it sets still counts for the
    // dialog that ButtonAction opens.
    if (m_properties.OnButtonClick)
        m_properties.OnButtonClick(this, index);
    emit buttonClick(index);
    ButtonAction(index);
}

// ---- TcxFilenameEdit ----

TcxFilenameEdit::TcxFilenameEdit(QWidget *parent) : TcxCustomFilenameEdit(parent)
{
    // Called here because in the base constructor the virtual call would reach the base's empty
    // CreateButtons.
    RebuildButtons();
}

void TcxFilenameEdit::CreateButtons() { AddButton(int(m_kind)); }

void TcxFilenameEdit::ButtonAction(int index)
{
    Q_UNUSED(index)
    BrowseFile();
}

QString TcxFilenameEdit::GetFileName() const { return Edit()->text(); }

void TcxFilenameEdit::SetFileName(const QString &fileName) { Edit()->setText(fileName); }

void TcxFilenameEdit::SetKind(TDialogKind kind)
{
    // With an unchanged kind the button survives; a real change deletes it, and pointers from
    // Button() with it.
    if (kind == m_kind)
        return;
    m_kind = kind;
    RebuildButtons();
}

void TcxFilenameEdit::Assign(const TcxFilenameEdit &other)
{
    Filter = other.Filter;
    InitialDir = other.InitialDir;
    DefaultExt = other.DefaultExt;
    Title = other.Title;
    Options = other.Options;
    // Goes through SetKind so that the glyph follows; the text and Properties() are not copied.
    SetKind(other.m_kind);
}

QStringList TcxFilenameEdit::NameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A description without a pattern is dropped: "CSV|*.csv;*.txt|All" gives the one entry "CSV
    // (*.csv *.txt)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + QStringLiteral(" (")
                      + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                      + QLatin1Char(')');
    return result;
}

void TcxFilenameEdit::DialogStart(QString &folder, QString &fileName) const
{
    // With InitialDir set the text is passed on whole, path included. Without it "/data/a.csv"
    // splits into "/data" and "a.csv", and a bare "a.csv" gives the folder ".".
    if (!InitialDir.isEmpty()) {
        folder = InitialDir;
        fileName = Edit()->text();
    } else {
        const QFileInfo info(Edit()->text());
        folder = Edit()->text().isEmpty() ? QString() : info.path();
        fileName = info.fileName();
    }
}

void TcxFilenameEdit::BrowseFile()
{
    QString folder, fileName;
    DialogStart(folder, fileName);
    QFileDialog dialog(this, Title, folder);
    dialog.setAcceptMode(m_kind == dkSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The existing-file modes apply to the open kind alone, since a file to be saved need not
    // exist yet. Multi-select is tested first, and its mode asks for existing files as well.
    if (Options.testFlag(ofAllowMultiSelect) && m_kind == dkOpen)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (Options.testFlag(ofFileMustExist) && m_kind == dkOpen)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The option is the reverse of the flag; the default Options lack ofOverwritePrompt, so no
    // question is asked.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !Options.testFlag(ofOverwritePrompt));
    dialog.setOption(QFileDialog::DontResolveSymlinks, Options.testFlag(ofNoDereferenceLinks));
    if (Options.testFlag(ofForceShowHidden))
        dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!Filter.isEmpty())
        dialog.setNameFilters(NameFilters(Filter));
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt.mid(1)
                                                                       : DefaultExt);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetFileName(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}
