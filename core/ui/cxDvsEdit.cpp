#include "core/ui/cxDvsEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

TcxFilenameEdit::TcxFilenameEdit(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_button = new QToolButton(this);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);
    SetKind(dkOpen);
    connect(m_edit, &QLineEdit::textChanged, this, &TcxFilenameEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, [this] {
        emit buttonClick(0);
        BrowseFile();
    });
}

QString TcxFilenameEdit::GetFileName() const { return m_edit->text(); }

void TcxFilenameEdit::SetFileName(const QString &fileName) { m_edit->setText(fileName); }

void TcxFilenameEdit::SetKind(TDialogKind kind)
{
    m_kind = kind;
    m_button->setIcon(style()->standardIcon(kind == dkSave ? QStyle::SP_DialogSaveButton
                                                           : QStyle::SP_DialogOpenButton));
}

QStringList TcxFilenameEdit::NameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2)
        result << parts[i] + QStringLiteral(" (")
                      + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '))
                      + QLatin1Char(')');
    return result;
}

void TcxFilenameEdit::DialogStart(QString &folder, QString &fileName) const
{
    if (!InitialDir.isEmpty()) {
        folder = InitialDir;
        fileName = m_edit->text();
    } else {
        const QFileInfo info(m_edit->text());
        folder = m_edit->text().isEmpty() ? QString() : info.path();
        fileName = info.fileName();
    }
}

void TcxFilenameEdit::BrowseFile()
{
    QString folder, fileName;
    DialogStart(folder, fileName);
    QFileDialog dialog(this, Title, folder);
    dialog.setAcceptMode(m_kind == dkSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(m_kind == dkSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!Filter.isEmpty())
        dialog.setNameFilters(NameFilters(Filter));
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt.startsWith(QLatin1Char('.')) ? DefaultExt.mid(1)
                                                                       : DefaultExt);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_edit->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}
