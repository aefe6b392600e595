#pragma once

// Inputs that are no file to read: a device that never ends, a pipe nobody writes, a file far
// over the size bound, a folder, and a link to each. Every program that reads a project, an
// options file or a language file must refuse them at once, naming the file.

#include <QString>

#include <vector>

namespace testsupport {

struct TBadInput
{
    QString Label;
    QString Path;
    QString Reason;   ///< why it is refused, as the refusal says it
};

/// Makes the pipe, the 1 GB sparse file, the folder and the links in \a folder.
std::vector<TBadInput> MakeBadInputs(const QString &folder);

} // namespace testsupport
