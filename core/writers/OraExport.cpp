#include "core/writers/OraExport.h"

namespace {
const char *const kDimTexts[] = {"", "B", "KB", "MB", "GB"};
}

TOraExportOptions::TOraExportOptions(QObject *parent) : TDataWriterProperties(parent) {}

TOraExportOptions::~TOraExportOptions() = default;

void TOraExportOptions::Assign(const TPersistent *source)
{
    if (const auto *other = qobject_cast<const TOraExportOptions *>(source)) {
        User = other->User;
        Password = other->Password;
        ConnectString = other->ConnectString;
        ConnectAsSysDba = other->ConnectAsSysDba;
    }
    TDataWriterProperties::Assign(source);
}

QString GetOraFileSizeDimText(TOraExportFileDimension dim)
{
    if (dim < TOraExportOptions::dimDefault || dim > TOraExportOptions::dimGB)
        return QString();
    return QString::fromLatin1(kDimTexts[dim]);
}

TOraExportFileDimension GetOraFileSizeDimFromText(const QString &text)
{
    for (int i = TOraExportOptions::dimDefault; i <= TOraExportOptions::dimGB; ++i) {
        if (text == QLatin1String(kDimTexts[i]))
            return TOraExportFileDimension(i);
    }
    return TOraExportOptions::dimDefault;
}
