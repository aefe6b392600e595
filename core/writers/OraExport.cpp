/*
 * Turns the settings of one Oracle export run into an argument list and the text of a private
 * parameter file. The Build callback of the tool face copies the stored options into a local
 * object, overwrites its run values and calls both builders on it, so the caller's options stay
 * untouched. Whatever goes into either text first passes the small checks at the top, which raise
 * EDataWriterError instead of altering a value. The logon appears only in the parameter file text,
 * and the command line merely names that file.
 */
#include "core/writers/OraExport.h"

#include "core/writers/ExternalToolFace.h"

namespace {

// Indexed directly by TOraExportFileDimension, so the order here must follow the enum, and a new
// unit needs an entry in both.
const char *const kDimTexts[] = {"", "B", "KB", "MB", "GB"};

bool HasControl(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

[[noreturn]] void RaiseUnusable(const QString &what, const QString &value)
{
    throw EDataWriterError(
        QStringLiteral("The %1 '%2' cannot be passed to the Oracle export utility.")
            .arg(what, value));
}

/// A file name in double quotes; the utility has no way to escape a quote inside one.
QString QuotedPath(const QString &what, const QString &path)
{
    if (path.contains(QLatin1Char('"')) || HasControl(path))
        RaiseUnusable(what, path);
    return QLatin1Char('"') + path + QLatin1Char('"');
}

/// A table name of the TABLES list: characters that end a name or the list ("(", ")", ",",
/// "=", quotes, blanks) would let the name add parameters of its own, so they are refused.
QString CheckedTableName(const QString &name)
{
    static const QString forbidden = QStringLiteral("(),='\"");
    for (const QChar c : name) {
        if (c.isSpace() || forbidden.contains(c))
            RaiseUnusable(QStringLiteral("table name"), name);
    }
    // The loop has already refused tabs and line breaks as blanks; this catches the remaining
    // control characters, such as code 1 or 127.
    if (HasControl(name))
        RaiseUnusable(QStringLiteral("table name"), name);
    return name;
}

/// Unquoted, a password holding anything but letters, digits, "_", "$" and "#" would be read
/// as the end of the logon ("@" or "/") or as a syntax error: such a password goes in double
/// quotes, which it cannot hold itself.
QString LogonPassword(const QString &password)
{
    bool plain = true;
    for (const QChar c : password) {
        // Letters and digits outside ASCII count as not plain either, although isLetterOrNumber()
        // accepts them, so "é" leads to the quoted form.
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#') || c.unicode() > 127)
            plain = false;
    }
    if (plain)
        return password;
    // Checked only on this path because a quote or control character has already made the password
    // not plain.
    if (password.contains(QLatin1Char('"')) || HasControl(password))
        throw EDataWriterError(QStringLiteral(
            "The password holds a character the Oracle export utility cannot read."));
    return QLatin1Char('"') + password + QLatin1Char('"');
}

} // namespace

TOraExportOptions::TOraExportOptions(QObject *parent) : TDataWriterProperties(parent) {}

TOraExportOptions::~TOraExportOptions() = default;

void TOraExportOptions::Assign(const TPersistent *source)
{
    // The run values are no Q_PROPERTY members, so they are copied by hand; the stored options are
    // left to the base class, which is called for a source of another type too.
    if (const auto *other = qobject_cast<const TOraExportOptions *>(source)) {
        Program = other->Program;
        ParFile = other->ParFile;
        User = other->User;
        Password = other->Password;
        ConnectString = other->ConnectString;
        ConnectAsSysDba = other->ConnectAsSysDba;
        ConnectAsSysOper = other->ConnectAsSysOper;
    }
    TDataWriterProperties::Assign(source);
}

QStringList TOraExportOptions::BuildCommandLine() const
{
    if (Program.isEmpty())
        throw EDataWriterError(QStringLiteral("The Oracle export utility is not specified."));
    if (ParFile.isEmpty())
        throw EDataWriterError(
            QStringLiteral("The parameter file of the Oracle export utility is not specified."));

    QStringList args{Program, QStringLiteral("PARFILE=") + QuotedPath(QStringLiteral("file name"),
                                                                     ParFile)};
    QStringList tables;
    // Tables is one comma-separated text: "A, ,B" gives the names A and B, as blank entries are
    // dropped after trimming, and the argument becomes "TABLES=(A, B)".
    for (const QString &name : Tables.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            tables << CheckedTableName(trimmed);
    }
    args << QStringLiteral("TABLES=(%1)").arg(tables.join(QLatin1String(", ")));
    if (!FileName.isEmpty()) {
        args << QStringLiteral("FILE=") + QuotedPath(QStringLiteral("file name"), FileName);
        // The size limit is passed only along with a file name. A FileSize of 2048 with dimKB
        // gives "FILESIZE=2048KB"; dimDefault adds no unit.
        if (UseFileSize && FileSize > 0)
            args << QStringLiteral("FILESIZE=%1%2").arg(FileSize).arg(
                GetOraFileSizeDimText(FileSizeDim));
    }
    if (EnableLogFile && !LogFileName.isEmpty())
        args << QStringLiteral("LOG=") + QuotedPath(QStringLiteral("log file name"), LogFileName);
    // From here on a switch is passed only when it is turned off, so an option left on adds no
    // argument and relies on the utility's own default.
    if (!Comapress)
        args << QStringLiteral("COMPRESS=N");
    if (!Rows)
        args << QStringLiteral("ROWS=N");
    if (Rows && UseFeedback && Feedback > 0)
        args << QStringLiteral("FEEDBACK=%1").arg(Feedback);
    if (!Indexes)
        args << QStringLiteral("INDEXES=N");
    if (!Constraints)
        args << QStringLiteral("CONSTRAINTS=N");
    if (!Grants)
        args << QStringLiteral("GRANTS=N");
    if (!Triggers)
        args << QStringLiteral("TRIGGERS=N");
    return args;
}

QByteArray TOraExportOptions::BuildParFileText() const
{
    // Both values go into the logon unquoted. A quote would upset the quoting put around the logon
    // below, and a line break would end the USERID line and start another parameter.
    for (const QString &value : {User, ConnectString}) {
        if (value.contains(QLatin1Char('"')) || value.contains(QLatin1Char('\''))
            || HasControl(value))
            RaiseUnusable(QStringLiteral("logon value"), value);
    }
    QString logon = User + QLatin1Char('/') + LogonPassword(Password);
    if (!ConnectString.isEmpty())
        logon += QLatin1Char('@') + ConnectString;
    if (ConnectAsSysDba) {
        // LogonPassword() lets a single quote through inside double quotes, but here the whole
        // logon is wrapped in single quotes, which such a password would end early.
        if (Password.contains(QLatin1Char('\'')))
            throw EDataWriterError(QStringLiteral(
                "The password holds a character the Oracle export utility cannot read."));
        // The role asked for, never a wider one: SYSOPER may not start what SYSDBA may.
        const QString role = ConnectAsSysOper ? QStringLiteral("SYSOPER") : QStringLiteral("SYSDBA");
        // User u, password p and connect string db with the SYSOPER role give 'u/p@db AS SYSOPER',
        // single quotes included.
        logon = QLatin1Char('\'') + logon + QStringLiteral(" AS ") + role + QLatin1Char('\'');
    }
    return "USERID=" + logon.toUtf8() + "\n";
}

QString GetOraFileSizeDimText(TOraExportFileDimension dim)
{
    // The range check guards the array access, since an enum variable can hold a number outside
    // the named values.
    if (dim < TOraExportOptions::dimDefault || dim > TOraExportOptions::dimGB)
        return QString();
    return QString::fromLatin1(kDimTexts[dim]);
}

TOraExportFileDimension GetOraFileSizeDimFromText(const QString &text)
{
    // The comparison is case-sensitive, so "kb" matches nothing and falls back to dimDefault.
    for (int i = TOraExportOptions::dimDefault; i <= TOraExportOptions::dimGB; ++i) {
        if (text == QLatin1String(kDimTexts[i]))
            return TOraExportFileDimension(i);
    }
    return TOraExportOptions::dimDefault;
}

std::shared_ptr<const TExternalToolFace> OraExportToolFace()
{
    auto face = std::make_shared<TExternalToolFace>();
    face->ProgramName = QStringLiteral("exp");
    face->PathSetting = "PathToOraExport";
    face->SecretPassing = TToolSecretPassing::PrivateFile;
    face->Build = [](const TExternalToolRun &run) {
        TOraExportOptions exp;
        // Assign comes first so that the run's own values replace whatever the options held,
        // including a stored FileName and Tables.
        if (run.Options)
            exp.Assign(run.Options);
        exp.Program = run.Program;
        exp.ParFile = run.SecretFile;
        exp.FileName = run.Target;
        exp.ConnectString = run.DBName;
        exp.User = run.User;
        exp.Password = run.Password;
        const QString role = run.ConnectAs.trimmed();
        exp.ConnectAsSysOper = role.compare(QLatin1String("SYSOPER"), Qt::CaseInsensitive) == 0;
        // SYSOPER sets both flags, because BuildParFileText() looks at ConnectAsSysOper only when
        // ConnectAsSysDba is set. Any role text other than these two leaves an ordinary logon.
        exp.ConnectAsSysDba = exp.ConnectAsSysOper
                              || role.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0;
        exp.Tables = run.Tables.join(QLatin1String(", "));
        return TExternalToolCommand{exp.BuildCommandLine(), exp.BuildParFileText()};
    };
    return face;
}
