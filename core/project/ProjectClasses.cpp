#include "core/project/ProjectClasses.h"

#include "core/project/CryptFunx.h"
#include "core/storage/XMLReaderWriter.h"
#include "core/system/BaseAppConsts.h"

#include <QCoreApplication>

namespace {

/// The protected form's marker of the password coding: such a value is written unchanged.
bool IsProtectedStoredPassword(const QString &value)
{
    return value.startsWith(QLatin1String("aesgcm1_"));
}

/// Key text pasted where a key file path belongs: recognised by its armour or line breaks.
bool LooksLikeKeyText(const QString &value)
{
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1String("PRIVATE KEY"));
}

} // namespace

// ---- TApplicationInfo ----

TApplicationInfo::TApplicationInfo(QObject *parent) : TPersistent(parent) {}

// ---- TDatabaseConnectionInfo ----

TDatabaseConnectionInfo::TDatabaseConnectionInfo(QObject *parent) : TPersistent(parent) {}

int TDatabaseConnectionInfo::FindConnectionKind() const
{
    return FindConnectionKindByName(ConnectionType);
}

int TDatabaseConnectionInfo::GetConnectionKind() const
{
    const int kind = FindConnectionKind();
    return kind < 0 ? int(ckOleDb) : kind;
}

void TDatabaseConnectionInfo::SetConnectionKind(int kind)
{
    const QString name = GetConnectionKindName(kind);
    if (!name.isEmpty())
        ConnectionType = name;
}

QString TDatabaseConnectionInfo::PlainPassword() const
{
    return DecodeStoredPassword(Password);
}

namespace {

/// The stored form of \a password: \a stored itself when it already holds that password (its
/// coding is new each time, so a file saved again stays the same), else a new coding.
QString StoredFormOf(const QString &password, const QString &stored)
{
    try {
        if (!stored.isEmpty() && DecodeStoredPassword(stored) == password)
            return stored;
    } catch (const Exception &) {
        // Not readable here: coded anew.
    }
    return EncodeStoredPassword(password);
}

} // namespace

void TDatabaseConnectionInfo::SetPlainPassword(const QString &password)
{
    Password = StoredFormOf(password, Password);
}

QString TDatabaseConnectionInfo::PlainSSHPassword() const
{
    return DecodeStoredPassword(SSHPassword);
}

void TDatabaseConnectionInfo::SetPlainSSHPassword(const QString &password)
{
    SSHPassword = StoredFormOf(password, SSHPassword);
}

// ---- TPerformanceOptions ----

TPerformanceOptions::TPerformanceOptions(QObject *parent) : TPersistent(parent) {}

// ---- TProjectInfo ----

TProjectInfo::TProjectInfo(QObject *parent)
    : TBaseProject(parent),
      m_applicationInfo(new TApplicationInfo(this)),
      m_databaseConnection(new TDatabaseConnectionInfo(this)),
      m_exportTables(new TExportObjectList(this)),
      m_performanceOptions(new TPerformanceOptions(this))
{
    OnFilterWrite = [this](QObject *, const QString &key, bool &store) {
        FilterWrite(key, store);
    };
    OnWriteString = [this](QObject *object, const QString &key, QString &value) {
        ProtectSecrets(object, key, value);
    };
}

TProjectInfo::~TProjectInfo() = default;

int TProjectInfo::GetExportTypeCode() const
{
    return ::GetExportTypeCode(ExportType);
}

void TProjectInfo::SetExportTypeCode(int code)
{
    ExportType = GetExportTypeName(code);
}

void TProjectInfo::RecreateExportOptions()
{
    delete m_exportOptions;
    m_exportOptions = nullptr;
    m_exportOptions = CreateExportOptions(GetExportTypeCode(), this);
}

bool TProjectInfo::UsesSingleExportFile() const
{
    const int code = GetExportTypeCode();
    return ExportTypeHasSingleFile(code)
           || (ExportTypeCanUseSingleFile(code) && UseSingleExportFile);
}

bool TProjectInfo::IsValid() const
{
    return !m_databaseConnection->DBName.isEmpty() && ExportFileProblemText().isEmpty();
}

QString TProjectInfo::ExportFileProblemText() const
{
    const int code = GetExportTypeCode();
    if (code == 0 || !UsesSingleExportFile())
        return QString();
    const QString format = GetExportTypeName(code);
    // A blank name would be taken as a file named by blanks, and an empty one has no folder
    // to lock or to write into.
    if (ExportFile.trimmed().isEmpty())
        return QStringLiteral("The project names no export file for the export type '%1' (its "
                              "ExportFile is empty).")
            .arg(format);
    // Refused as in an object's file name; blanks around the name are part of it there too.
    if (const QString problem = OutputFileNameProblemText(ExportFile);
        !problem.isEmpty())
        return problem;
    const QString last = ExportFile.mid(ExportFile.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QStringLiteral("The project's ExportFile '%1' names a folder, not a file, for "
                              "the export type '%2'.")
            .arg(ExportFile, format);
    return QString();
}

QString TProjectInfo::ProblemText() const
{
    const QString problem = EditingProblemText();
    return problem.isEmpty() ? ExportFileProblemText() : problem;
}

bool TProjectInfo::IsValidForEditing() const
{
    return !m_databaseConnection->DBName.isEmpty();
}

QString TProjectInfo::EditingProblemText() const
{
    if (m_connectionMissing)
        return QStringLiteral("The project has no DatabaseConnection element.");
    if (m_databaseConnection->DBName.isEmpty())
        return QStringLiteral("The project's DatabaseConnection names no database (its DBName "
                              "is empty).");
    if (m_databaseConnection->FindConnectionKind() < 0)
        return QStringLiteral("Unknown connection type '%1' in the project.")
            .arg(m_databaseConnection->ConnectionType);
    if (GetExportTypeCode() == 0)
        return QStringLiteral("Unknown export type '%1' in the project.").arg(ExportType);
    return QString();
}

void TProjectInfo::BeforeSave()
{
    TBaseProject::BeforeSave();
    if (TAppConstsClass product = GetAppConsts()) {
        m_applicationInfo->Name = product->GetFullName();
        m_applicationInfo->Version = GetAppVersionText();
    } else {
        m_applicationInfo->Name = QCoreApplication::applicationName();
        m_applicationInfo->Version = QCoreApplication::applicationVersion();
    }
}

void TProjectInfo::AfterParse(TXMLReader *reader)
{
    TBaseProject::AfterParse(reader);
    QString connection;
    m_connectionMissing = !reader->ReadTopValue(QStringLiteral("DatabaseConnection"), connection);
    QString exportType;
    if (reader->ReadTopValue(QStringLiteral("ExportType"), exportType)) {
        ExportType = exportType;
        RecreateExportOptions();
    } else {
        delete m_exportOptions;
        m_exportOptions = nullptr;
    }
}

void TProjectInfo::FilterWrite(const QString &key, bool &store) const
{
    // The value formats are kept only for formats that use them.
    if (key == QLatin1String("DataFormats"))
        store = ExportTypeHasDataFormats(GetExportTypeCode());
}

void TProjectInfo::ProtectSecrets(QObject *object, const QString &key, QString &value) const
{
    if (object != m_databaseConnection || value.isEmpty())
        return;
    const bool isPassword =
        key == QLatin1String("Password") || key == QLatin1String("SSHPassword");
    const bool isKeyText = key == QLatin1String("SSHPrivateKey") && LooksLikeKeyText(value);
    // A value already protected is written as it is, so saving twice gives the same bytes.
    if ((isPassword || isKeyText) && !IsProtectedStoredPassword(value))
        value = EncodeStoredPassword(DecodeStoredPassword(value));
}
