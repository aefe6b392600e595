/*
 * Locates helper programs and starts the scheduler as a separate process. A lookup asks the shared
 * override map first, then the application's directory, then the path compiled in, and raises an
 * error if none fits. StartTaskScheduling uses that lookup, waits only for the start, and leaves
 * the rest to a handler that reports failure and disposes of the process object.
 */
#include "wizard/model/WizardPrograms.h"

#include "core/system/NamedTexts.h"
#include "wizard/model/WizardProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

namespace {

QMap<QString, QString> &Overrides()
{
    static QMap<QString, QString> overrides;
    return overrides;
}

QString BuildPath(const QString &name)
{
    if (name == QLatin1String("tarnwick_capp"))
        return QStringLiteral(TW_BUILD_CAPP_PATH);
    if (name == QLatin1String("Trellic"))
        return QStringLiteral(TW_BUILD_TRELLIC_PATH);
    return QString();
}

bool IsProgram(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

} // namespace

void SetSiblingProgramPath(const QString &name, const QString &path)
{
    if (path.isEmpty())
        Overrides().remove(name);
    else
        Overrides()[name] = path;
}

QString FindSiblingProgram(const QString &name)
{
    // An override is returned unchecked, so a wrong path shows up only when the program is
    // started.
    if (Overrides().contains(name))
        return Overrides().value(name);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (IsProgram(beside))
        return beside;
    // Other names give an empty path, which IsProgram rejects and the message shows as "-".
    const QString built = BuildPath(name);
    if (IsProgram(built))
        return built;
    throw ESiblingProgramError(FormatNamedText(
        QStringLiteral("sSiblingProgramMissing"),
        QStringLiteral("The program \"%s\" was found neither beside this program (%s) nor "
                       "where it was built (%s)."),
        {name, QDir::toNativeSeparators(beside),
         built.isEmpty() ? QStringLiteral("-") : QDir::toNativeSeparators(built)}));
}

QProcess *StartTaskScheduling(int productId, const QString &projectFile, QObject *parent,
                              std::function<void(const QString &)> onFailure)
{
    // Looked up before the process object exists, so a missing program raises with nothing to
    // clean up.
    const QString program = FindSiblingProgram(QStringLiteral("Trellic"));
    auto *process = new QProcess(parent);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A child that reads its input gets end of file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, onFailure](int exitCode, QProcess::ExitStatus status) {
        // 0: a task was added or the user cancelled the scheduler's editor.
        if (exitCode != 0 || status != QProcess::NormalExit) {
            QString text = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (text.isEmpty())
                text = FormatNamedText(QStringLiteral("sSchedulerFailed"),
                                       QStringLiteral("The scheduler ended with the code %d."),
                                       {exitCode});
            if (onFailure)
                onFailure(text);
        }
        // The object is still emitting its signal here, so deletion waits for the event loop; the
        // pointer returned to the caller is invalid afterwards.
        process->deleteLater();
    });
    process->start(program, {QString::number(productId), projectFile});
    // Blocks the caller for up to 10 seconds.
    if (!process->waitForStarted(10000)) {
        // Copied first, because the process that holds the error text is deleted next.
        const QString error = process->errorString();
        delete process;
        throw ESiblingProgramError(FormatNamedText(
            QStringLiteral("sSchedulerNotStarted"), QStringLiteral("Cannot start \"%s\": %s"),
            {QDir::toNativeSeparators(program), error}));
    }
    return process;
}
