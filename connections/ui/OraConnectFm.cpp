/*
 * Builds the Oracle logon page and offers the client's net service names in its database list.
 * Opening that list drives the lookup: TnsNamesFile finds the path, the popup handler reads the
 * file, and ParseTnsNamesAliases turns its text into the names given to cbDatabase. No result is
 * kept between openings, so an edited file shows up the next time the list opens. The getters and
 * setters work straight on the widgets, and edits in the inputs go to the base class through
 * PropertiesChange.
 */
#include "connections/ui/OraConnectFm.h"

#include "core/meta/ConnectionKinds.h"
#include "core/meta/CoreMeta.h"
#include "core/system/NamedTexts.h"
#include "core/ui/MRUEdit.h"
#include "core/ui/MsgDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// A non-empty TNS_ADMIN wins outright: ORACLE_HOME is not tried when that folder lacks the file.
// The path is returned without checking that it exists, which is left to the caller. With only
// ORACLE_HOME=/opt/ora set, the result is /opt/ora/network/admin/tnsnames.ora.
QString TnsNamesFile()
{
    QString folder = qEnvironmentVariable("TNS_ADMIN");
    if (folder.isEmpty() && !qEnvironmentVariable("ORACLE_HOME").isEmpty())
        folder = qEnvironmentVariable("ORACLE_HOME") + QStringLiteral("/network/admin");
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("tnsnames.ora"));
}

// Works in one pass over the characters. For "B, a = (X = (Y = 1))" followed by "b = (Z)" on the
// next line, the first "=" yields B and a, the bracketed "=" signs are skipped, and b is dropped
// as a repeat of B; the sorted result is a, B.
QStringList ParseTnsNamesAliases(const QString &text)
{
    // An entry is "alias[, alias...] = (DESCRIPTION ...)" at bracket depth 0; "#" starts a
    // comment to the end of its line.
    QStringList aliases;
    // Text seen at depth 0 since the last "=", line breaks included, which is why each name is
    // trimmed later.
    QString pending;
    int depth = 0;
    bool comment = false;
    for (const QChar c : text) {
        // Tested before the brackets, so a bracket inside a comment cannot change the depth.
        if (comment) {
            comment = c != QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('#')) {
            comment = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            // Held at 0 because a stray ")" would otherwise give -1, and the next "(" would bring
            // the depth back to 0 and let the inside of an entry be read as names.
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            if (c == QLatin1Char('=')) {
                for (const QString &name : pending.split(QLatin1Char(','))) {
                    const QString alias = name.trimmed();
                    // Skips the empty piece that "a,,b" produces and keeps the first spelling of a
                    // repeated alias.
                    if (!alias.isEmpty()
                        && !aliases.contains(alias, Qt::CaseInsensitive))
                        aliases << alias;
                }
                pending.clear();
            } else {
                pending += c;
            }
        }
    }
    std::sort(aliases.begin(), aliases.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return aliases;
}

TOraConnectFrame::TOraConnectFrame(QWidget *parent) : TBaseConnectFrame(parent)
{
    setObjectName(QStringLiteral("OracleConnectFrame"));
    cbDatabase = new TMRUEdit(this);
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    edLogin = new QLineEdit(this);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    cbConnectAs = new QComboBox(this);
    cbConnectAs->setObjectName(QStringLiteral("cbConnectAs"));
    // These texts are also the values: GetConnectAs returns them and SetConnectAs searches for
    // them, so rewording one changes what callers receive. The first item becomes current as soon
    // as it is added.
    cbConnectAs->addItems({QStringLiteral("Normal"), QStringLiteral("SYSDBA"),
                           QStringLiteral("SYSOPER")});
    laDatabase = NewBuddyLabel(this, QStringLiteral("laDatabase"), QStringLiteral("Database"),
                               cbDatabase);
    laLogin =
        NewBuddyLabel(this, QStringLiteral("laLogin"), QStringLiteral("&User name"), edLogin);
    laPassword = NewBuddyLabel(this, QStringLiteral("laPassword"), QStringLiteral("Pa&ssword"),
                               edPassword);
    laConnectAs = NewBuddyLabel(this, QStringLiteral("laConnectAs"), QStringLiteral("Connect as"),
                                cbConnectAs);
    bOLEDBTestConnection = NewActionButton(aTestConnect, this,
                                           QStringLiteral("bOLEDBTestConnection"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(laDatabase, 0, 0);
    grid->addWidget(cbDatabase, 0, 1);
    grid->addWidget(laLogin, 1, 0);
    grid->addWidget(edLogin, 1, 1);
    grid->addWidget(laPassword, 2, 0);
    grid->addWidget(edPassword, 2, 1);
    grid->addWidget(laConnectAs, 3, 0);
    grid->addWidget(cbConnectAs, 3, 1);
    grid->addWidget(bOLEDBTestConnection, 4, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    // Connected after the combo box is filled, so its initial selection is not reported as a
    // change.
    connect(cbDatabase, &TMRUEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(cbDatabase, &TMRUEdit::initPopup, this,
            &TOraConnectFrame::cbDatabasePropertiesInitPopup);
    for (QLineEdit *edit : {edLogin, edPassword})
        connect(edit, &QLineEdit::textChanged, this, &TBaseConnectFrame::PropertiesChange);
    connect(cbConnectAs, &QComboBox::currentTextChanged, this,
            &TBaseConnectFrame::PropertiesChange);
}

// An unset path or an absent file gives an empty list without a message; only a file that exists
// but cannot be opened shows an error.
void TOraConnectFrame::cbDatabasePropertiesInitPopup()
{
    const QString file = TnsNamesFile();
    QStringList aliases;
    if (!file.isEmpty() && QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly | QIODevice::Text))
            aliases = ParseTnsNamesAliases(QString::fromLocal8Bit(f.readAll()));
        else
            ShowError(QStringLiteral("Cannot read \"%1\": %2").arg(file, f.errorString()));
    }
    // Reached on every path, so after a failed read the list is given no aliases instead of
    // keeping those of an earlier opening.
    cbDatabase->SetItems(aliases);
}

QString TOraConnectFrame::GetDatabaseName() const { return cbDatabase->Text(); }
void TOraConnectFrame::SetDatabaseName(const QString &value) { cbDatabase->SetText(value); }
QString TOraConnectFrame::GetLogin() const { return edLogin->text(); }
void TOraConnectFrame::SetLogin(const QString &value) { edLogin->setText(value); }
QString TOraConnectFrame::GetPassword() const { return edPassword->text(); }
void TOraConnectFrame::SetPassword(const QString &value) { edPassword->setText(value); }
QString TOraConnectFrame::GetConnectAs() const { return cbConnectAs->currentText(); }

void TOraConnectFrame::SetConnectAs(const QString &value)
{
    // MatchFixedString ignores case, so "sysdba" selects SYSDBA at index 1. An unknown value gives
    // -1 and leaves the selection as it was.
    const int index = cbConnectAs->findText(value, Qt::MatchFixedString);
    if (index >= 0)
        cbConnectAs->setCurrentIndex(index);
}

// Only the database name is required; an empty user name or password does not count as incomplete.
bool TOraConnectFrame::IsComplete() const { return !GetDatabaseName().isEmpty(); }

bool TOraConnectFrame::UsesSetting(int index) const
{
    return index == csDBName || index == csLogin || index == csPassword || index == csConnectAs;
}

int TOraConnectFrame::GetConnectionKind() const { return ckOracle; }

void TOraConnectFrame::ApplyToDatabase(TCoreDatabase *database) const
{
    // The base call receives the pointer even when it is null; only the common settings are
    // guarded.
    TBaseConnectFrame::ApplyToDatabase(database);
    if (database)
        ApplyCommonSettings(database);
}
