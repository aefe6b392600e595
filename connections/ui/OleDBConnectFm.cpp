/*
 * Edits an OLE DB connection held as a single connection string, together with a connection and a
 * command time-out. The string plays the part of the database name, so the name accessors read and
 * write the string field, and completeness means that it is not blank. Creating and editing both
 * go through EditConnectionString, a small modal text dialog, and end in SetDatabaseName. Recently
 * used strings are kept in the registry under the frame's key. There are no credential fields, so
 * applying the frame has to preserve the login already in the database.
 */
#include "connections/ui/OleDBConnectFm.h"

#include "core/meta/ConnectionKinds.h"
#include "core/meta/CoreMeta.h"
#include "core/system/NamedTexts.h"
#include "core/ui/BaseDialogF.h"
#include "core/ui/MRUEdit.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Takes the initial string in text and puts the result back there. It returns true only if the
// dialog was accepted; after a cancel, text is unchanged. The result can be empty, so callers test
// for that themselves.
bool EditConnectionString(QWidget *parent, QString &text)
{
    TfmBaseDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("fmConnectionString"));
    dialog.setWindowTitle(GetNamedText(QStringLiteral("sEditConnectionString"),
                                       QStringLiteral("Edit OLE DB connection string")));
    dialog.resize(480, 240);
    auto *editor = new QPlainTextEdit(text, dialog.paDialog());
    editor->setObjectName(QStringLiteral("edConnectionString"));
    auto *layout = new QVBoxLayout(dialog.paDialog());
    layout->addWidget(editor);
    // The value 1 is QDialog::Accepted; any other result counts as a cancel.
    if (dialog.exec() != 1)
        return false;
    // A connection string is one line: line breaks typed into the editor are not part of it.
    text = editor->toPlainText().replace(QLatin1Char('\n'), QString());
    return true;
}

TOleDBConnectFrame::TOleDBConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("OleDBConnectFrame"));
    aEditOLEDBConnectionString = new QAction(
        GetNamedText(QStringLiteral("aEditOLEDBConnectionString"),
                     QStringLiteral("Edit OLE DB connection string")), this);
    aEditOLEDBConnectionString->setObjectName(QStringLiteral("aEditOLEDBConnectionString"));
    auto *layout = new QVBoxLayout(this);

    gbSource = new QGroupBox(GetNamedText(QStringLiteral("gbSourceDatabase"),
                                          QStringLiteral(" Source Database ")), this);
    cbSourceOLEDB = new TMRUEdit(gbSource);
    cbSourceOLEDB->setObjectName(QStringLiteral("cbSourceOLEDB"));
    laOLEDBConnectionString = NewBuddyLabel(gbSource, QStringLiteral("laOLEDBConnectionString"),
                                            QStringLiteral("Connection string"), cbSourceOLEDB);
    bCreateNewOLEDBConnection = new QPushButton(
        GetNamedText(QStringLiteral("bCreateNewOLEDBConnection"),
                     QStringLiteral("Create new OLE DB Connection")), gbSource);
    bCreateNewOLEDBConnection->setObjectName(QStringLiteral("bCreateNewOLEDBConnection"));
    bEditOleDbConnectionString = NewActionButton(aEditOLEDBConnectionString, gbSource,
                                                 QStringLiteral("bEditOleDbConnectionString"));
    // The button gets a caption of its own, which differs from the text of the action it triggers.
    bEditOleDbConnectionString->setText(GetNamedText(QStringLiteral("bEditOleDbConnectionString"),
                                                     QStringLiteral("Edit OLE DB Connection")));
    bOLEDBTestConnection = NewActionButton(aTestConnect, gbSource,
                                           QStringLiteral("bOLEDBTestConnection"));
    auto *source = new QGridLayout(gbSource);
    source->addWidget(laOLEDBConnectionString, 0, 0, 1, 3);
    source->addWidget(cbSourceOLEDB, 1, 0, 1, 3);
    source->addWidget(bCreateNewOLEDBConnection, 2, 0);
    source->addWidget(bEditOleDbConnectionString, 2, 1);
    source->addWidget(bOLEDBTestConnection, 2, 2);
    layout->addWidget(gbSource);

    gbOptions = new QGroupBox(GetNamedText(QStringLiteral("gbOptions"),
                                           QStringLiteral(" Connection Options ")), this);
    seOleDBConnectionTimeout = new QSpinBox(gbOptions);
    seOleDBConnectionTimeout->setObjectName(QStringLiteral("seOleDBConnectionTimeout"));
    // Both time-outs are limited to 0 to 600 seconds, so a larger value passed to a setter is cut
    // to 600.
    seOleDBConnectionTimeout->setRange(0, 600);
    seOleDBConnectionTimeout->setValue(30);
    seOleDBCommandTimeout = new QSpinBox(gbOptions);
    seOleDBCommandTimeout->setObjectName(QStringLiteral("seOleDBCommandTimeout"));
    seOleDBCommandTimeout->setRange(0, 600);
    seOleDBCommandTimeout->setValue(15);
    laOleDBConnectionTimeout = NewBuddyLabel(gbOptions, QStringLiteral("laOleDBConnectionTimeout"),
                                             QStringLiteral("Connection timeout (sec.)"),
                                             seOleDBConnectionTimeout);
    laOleDBCommandTimeout = NewBuddyLabel(gbOptions, QStringLiteral("laOleDBCommandTimeout"),
                                          QStringLiteral("Command timeout (sec.)"),
                                          seOleDBCommandTimeout);
    auto *options = new QGridLayout(gbOptions);
    options->addWidget(laOleDBConnectionTimeout, 0, 0);
    options->addWidget(seOleDBConnectionTimeout, 0, 1);
    options->addWidget(laOleDBCommandTimeout, 1, 0);
    options->addWidget(seOleDBCommandTimeout, 1, 1);
    options->setColumnStretch(2, 1);
    layout->addWidget(gbOptions);
    layout->addStretch(1);

    // The signals are connected after the defaults 30 and 15 are set, so building the frame
    // reports no change through them.
    connect(cbSourceOLEDB, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    for (QSpinBox *spin : {seOleDBConnectionTimeout, seOleDBCommandTimeout})
        connect(spin, &QSpinBox::valueChanged, this, &TBaseConnectFrame::PropertiesChange);
    // Creating is always possible and is wired straight to the button, while editing runs through
    // an action whose enabled state alFrameUpdate controls.
    connect(bCreateNewOLEDBConnection, &QPushButton::clicked, this,
            &TOleDBConnectFrame::CreateNewConnection);
    connect(aEditOLEDBConnectionString, &QAction::triggered, this,
            &TOleDBConnectFrame::aEditOLEDBConnectionStringExecute);
    // An empty list opens the editor instead of an empty drop-down.
    connect(cbSourceOLEDB, &TMRUEdit::initPopup, this, [this] {
        if (cbSourceOLEDB->count() == 0)
            CreateNewConnection();
    });
    // This comes last because it reads the string field through IsComplete. With an empty field
    // the edit action starts out disabled.
    alFrameUpdate();
}

void TOleDBConnectFrame::alFrameUpdate()
{
    TBaseConnectFrame::alFrameUpdate();
    // Editing needs an existing string. A field holding only blanks counts as empty here, because
    // IsComplete looks at the trimmed text.
    aEditOLEDBConnectionString->setEnabled(IsComplete());
}

void TOleDBConnectFrame::CreateNewConnection()
{
    QString text;
    // An accepted but empty editor changes nothing, so the current string cannot be wiped this
    // way.
    if (EditConnectionString(this, text) && !text.isEmpty())
        SetDatabaseName(text);
}

void TOleDBConnectFrame::aEditOLEDBConnectionStringExecute()
{
    // The untrimmed text goes into the editor, so the user sees the string exactly as it stands in
    // the field. As in CreateNewConnection, a cancel or an empty result leaves the field alone.
    QString text = cbSourceOLEDB->Text();
    if (EditConnectionString(this, text) && !text.isEmpty())
        SetDatabaseName(text);
}

// The trimmed form serves the completeness check and the recent list; ApplyToDatabase reads the
// field directly instead.
QString TOleDBConnectFrame::GetDatabaseName() const { return cbSourceOLEDB->Text().trimmed(); }
void TOleDBConnectFrame::SetDatabaseName(const QString &value) { cbSourceOLEDB->SetText(value); }
int TOleDBConnectFrame::GetCommandTimeout() const { return seOleDBCommandTimeout->value(); }
void TOleDBConnectFrame::SetCommandTimeout(int value) { seOleDBCommandTimeout->setValue(value); }
int TOleDBConnectFrame::GetConnectionTimeout() const { return seOleDBConnectionTimeout->value(); }
void TOleDBConnectFrame::SetConnectionTimeout(int value)
{
    seOleDBConnectionTimeout->setValue(value);
}
bool TOleDBConnectFrame::IsComplete() const { return !GetDatabaseName().isEmpty(); }

bool TOleDBConnectFrame::UsesSetting(int index) const
{
    // Login and password are absent from this list because the frame has no fields for them.
    return index == csDBName || index == csCommandTimeout || index == csConnectionTimeout;
}

int TOleDBConnectFrame::GetConnectionKind() const { return ckOleDb; }

void TOleDBConnectFrame::LoadFromRegistry(const QString &key)
{
    TBaseConnectFrame::LoadFromRegistry(key);
    // The recent strings are read from a subkey of their own, which has to match the one used in
    // SaveToRegistry.
    LoadMRUList(cbSourceOLEDB, key + QStringLiteral("\\ConnectionList"));
}

void TOleDBConnectFrame::SaveToRegistry(const QString &key)
{
    TBaseConnectFrame::SaveToRegistry(key);
    // The current string is stored trimmed, so two strings that differ only in outer blanks are
    // passed to the list as the same text.
    SaveMRUList(cbSourceOLEDB, GetDatabaseName(), key + QStringLiteral("\\ConnectionList"));
}

void TOleDBConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    // The null test has to come before the base call here, since the credentials are read from the
    // database first.
    if (!database)
        return;
    // This frame has no login fields: the base would blank the User ID and Password the
    // database took from the connection string.
    const QString login = database->Login, password = database->Password;
    TBaseConnectFrame::ApplyToDatabase(database);
    database->Login = login;
    database->Password = password;
    ApplyCommonSettings(database);
    // The string goes to the database as typed (leading blanks included).
    database->SetName(cbSourceOLEDB->Text());
}
