/*
 * Builds the SSH tunnel page and shows either the password or the key file, depending on the
 * chosen authentication. The current item of cbAuthType is the only record of that choice: the
 * visible row, GetKeyAuth and IsComplete follow from its text, while SetKeyAuth sets it by
 * position. Edits in the inputs leave the page through the single signal changed. The hidden input
 * keeps its value and its getter still returns it, so callers need GetKeyAuth to know which one
 * applies.
 */
#include "connections/ui/SSHConnectFm.h"

#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/cxDvsEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {

// Shared by the combo box item and the two tests that compare against it. If the item's text
// differed from this one, the page would stay on key authentication whatever was selected.
const char PasswordAuthText[] = "Password";

} // namespace

// The validator filters what is typed, while text set from code goes in as given. It limits the
// length, not the value: 9999999999 has ten digits and passes although it exceeds 2147483647, so a
// conversion to int needs its result checked. The validator belongs to the edit and is deleted
// with it.
QLineEdit *NewPortEdit(QWidget *parent, const QString &value)
{
    auto *edit = new QLineEdit(value, parent);
    // At most ten digits: the spin edit's range reaches 2147483647.
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,10}")), edit));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

TSSHConnectFrame::TSSHConnectFrame(QWidget *parent) : TBaseFrame(parent)
{
    setObjectName(QStringLiteral("SSHConnectFrame"));
    edLogin = new QLineEdit(QStringLiteral("root"), this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPort = NewPortEdit(this, QStringLiteral("22"));
    edPort->setObjectName(QStringLiteral("edPort"));
    cbHost = new TMRUEdit(this);
    cbHost->setObjectName(QStringLiteral("cbHost"));
    cbHost->SetItems({QStringLiteral("localhost")});
    // The host starts blank and localhost is merely offered in the list. With port and user
    // prefilled, the blank host is what keeps a new page incomplete.
    cbHost->SetText(QString());
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    edPrivateKey = new TcxFilenameEdit(this);
    edPrivateKey->setObjectName(QStringLiteral("edPrivateKey"));
    edPrivateKey->Title = GetNamedText(QStringLiteral("sSelectPrivateKey"),
                                       QStringLiteral("Private key file"));
    cbAuthType = new QComboBox(this);
    cbAuthType->setObjectName(QStringLiteral("cbAuthType"));
    // The order matters: SetKeyAuth selects index 0 for the password and index 1 for the private
    // key.
    cbAuthType->addItems({QString::fromLatin1(PasswordAuthText), QStringLiteral("Private key")});

    laHost = NewBuddyLabel(this, QStringLiteral("laHost"), QStringLiteral("SSH host"), cbHost);
    laPort = NewBuddyLabel(this, QStringLiteral("laPort"), QStringLiteral("SSH port"), edPort);
    laLogin = NewBuddyLabel(this, QStringLiteral("laLogin"), QStringLiteral("SSH user"), edLogin);
    laAuthType = NewBuddyLabel(this, QStringLiteral("laAuthType"),
                               QStringLiteral("Authentication"), cbAuthType);
    laPassword = NewBuddyLabel(this, QStringLiteral("laPassword"), QStringLiteral("Pa&ssword"),
                               edPassword);
    laPrivateKey = NewBuddyLabel(this, QStringLiteral("laPrivateKey"),
                                 QStringLiteral("Private key"), edPrivateKey);

    auto *grid = new QGridLayout(this);
    grid->addWidget(laHost, 0, 0);
    grid->addWidget(cbHost, 0, 1);
    grid->addWidget(laPort, 0, 2);
    grid->addWidget(edPort, 0, 3);
    grid->addWidget(laLogin, 1, 0);
    grid->addWidget(edLogin, 1, 1, 1, 3);
    grid->addWidget(laAuthType, 2, 0);
    grid->addWidget(cbAuthType, 2, 1, 1, 3);
    // The password and the key file share one row: only one of them shows.
    grid->addWidget(laPassword, 3, 0);
    grid->addWidget(edPassword, 3, 1, 1, 3);
    grid->addWidget(laPrivateKey, 3, 0);
    grid->addWidget(edPrivateKey, 3, 1, 1, 3);
    grid->setRowStretch(4, 1);
    // The host column takes the spare width, while the port edit is capped at 80 pixels.
    grid->setColumnStretch(1, 1);
    edPort->setMaximumWidth(80);
    // Tab follows the page as it reads, not the order the controls were made in.
    setTabOrder(cbHost, edPort);
    setTabOrder(edPort, edLogin);
    setTabOrder(edLogin, cbAuthType);
    setTabOrder(cbAuthType, edPassword);
    // Both edits of the shared row stay in the chain; Qt passes over hidden widgets, so Tab stops
    // at the one that shows.
    setTabOrder(edPassword, edPrivateKey);

    // The row is switched before the signal goes out, so a listener finds the page already
    // matching the new choice. The index signal fires only on a real change, so choosing the
    // current method again emits nothing.
    connect(cbAuthType, &QComboBox::currentIndexChanged, this, [this] {
        rgAuthTypePropertiesChange();
        emit changed();
    });
    for (QLineEdit *edit : {edLogin, edPort, edPassword})
        connect(edit, &QLineEdit::textChanged, this, &TSSHConnectFrame::changed);
    connect(cbHost, &TMRUEdit::textChanged, this, &TSSHConnectFrame::changed);
    connect(edPrivateKey, &TcxCustomFilenameEdit::textChanged, this, &TSSHConnectFrame::changed);
    // The combo box selected its first item before the handler was connected, so the first switch
    // has to be made by hand. Without it both edits would show on top of each other in row 3.
    rgAuthTypePropertiesChange();
}

// Changes visibility only. A password typed before switching to the private key is still there
// after switching back.
void TSSHConnectFrame::rgAuthTypePropertiesChange()
{
    const bool password = cbAuthType->currentText() == QLatin1String(PasswordAuthText);
    laPassword->setVisible(password);
    edPassword->setVisible(password);
    laPrivateKey->setVisible(!password);
    edPrivateKey->setVisible(!password);
}

QString TSSHConnectFrame::GetHost() const { return cbHost->Text(); }
bool TSSHConnectFrame::GetKeyAuth() const
{
    // The exact opposite of the test that shows the password row, so the answer agrees with what
    // the user sees.
    return cbAuthType->currentText() != QLatin1String(PasswordAuthText);
}
QString TSSHConnectFrame::GetLogin() const { return edLogin->text(); }
QString TSSHConnectFrame::GetPassword() const { return edPassword->text(); }
QString TSSHConnectFrame::GetPort() const { return edPort->text(); }
QString TSSHConnectFrame::GetPrivateKey() const { return edPrivateKey->GetFileName(); }
void TSSHConnectFrame::SetHost(const QString &value) { cbHost->SetText(value); }
void TSSHConnectFrame::SetKeyAuth(bool value) { cbAuthType->setCurrentIndex(value ? 1 : 0); }
void TSSHConnectFrame::SetLogin(const QString &value) { edLogin->setText(value); }
void TSSHConnectFrame::SetPassword(const QString &value) { edPassword->setText(value); }
void TSSHConnectFrame::SetPort(const QString &value) { edPort->setText(value); }
void TSSHConnectFrame::SetPrivateKey(const QString &value) { edPrivateKey->SetFileName(value); }

// With host "db1", port "22" and user "root", password authentication is complete even when the
// password is empty, while key authentication also needs a path. Whether the key file exists is
// not checked, and a text of blanks counts as filled.
bool TSSHConnectFrame::IsComplete() const
{
    if (GetHost().isEmpty() || GetPort().isEmpty() || GetLogin().isEmpty())
        return false;
    return !GetKeyAuth() || !GetPrivateKey().isEmpty();
}
