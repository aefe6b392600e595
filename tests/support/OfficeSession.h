#pragma once

// LibreOffice as an outside reader that stays up for a whole test program: one headless
// LibreOffice, started on first use, driven through its UNO interface by a Python helper
// (python3-uno) over a local pipe. It converts files (any filter, fixtures made from texts
// the tests write) and recalculates workbooks (calculateAll) to read every cell's value, so a
// test program needs one LibreOffice start however many files it checks. Under CI a missing
// LibreOffice or python3-uno fails the caller's test.

#include <QJsonObject>
#include <QString>

#include <memory>

namespace testsupport {

class OfficeSession
{
public:
    /// The session of this program (started on first use, ended at exit).
    static OfficeSession &Get();
    ~OfficeSession();

    /// Converts \a source into \a target with the export filter \a filter ("MS Excel 97",
    /// "Calc MS Excel 2007 XML", ...). Answers the error, empty on success.
    QString Convert(const QString &source, const QString &target, const QString &filter);
    /// Opens \a file, recalculates every formula and reads the sheets back:
    ///   {"sheets": [{"name", "cells": {"r,c": [kind, value, formula]}}], "error": text}
    /// kind: "n" number, "s" text, "e" error (value: the error's text); formula: the cell's
    /// formula in LibreOffice's English notation, or "".
    QJsonObject Recalculate(const QString &file);

private:
    OfficeSession();
    QJsonObject Call(const QJsonObject &command);

    struct TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace testsupport
