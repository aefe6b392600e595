/*
 * Builds one soffice command line for the whole list of files and runs it against a throwaway user
 * profile.
 */
#include "tests/support/LibreOffice.h"

#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

ProcessResult ConvertWithLibreOffice(const QStringList &files, const QString &format,
                                     const QString &outDir)
{
    // Must live until Run returns, since its destructor deletes the folder soffice is using.
    QTemporaryDir profile;
    QStringList args{QStringLiteral("-env:UserInstallation=")
                         + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir};
    args += files;
    return Run(QStringLiteral("soffice"), args, 600000);
}

} // namespace testsupport
