#pragma once

// Drives a query-properties dialog by the object names of its controls, in one short text:
// "name+" checks, "name-" unchecks, "name=text" types into an edit or picks a combo item,
// "#n" shows page n; steps are separated by "|". Describe gives the same notation back for
// the named controls: checked +/-, a trailing "~" for disabled, "(hidden)" for a control
// that is not shown.

#include "tests/querybuilder/control/QbControlSupport.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace dialogtest {

void Apply(QWidget *dialog, const QString &steps);
QString Describe(QWidget *dialog, const QString &names);

/// The outcome of one "Properties..." run on the first union member.
struct TRun
{
    QString Loaded;        ///< Describe of the dialog as it opened
    QStringList Messages;  ///< refusals seen
    QString Sql;           ///< GetSQL afterwards
    int Updates = 0;       ///< OnSQLUpdated during the run
};

/// Opens the properties dialog of union member \a member, describes \a names, applies \a
/// steps and closes with OK (\a ok) or Cancel. With \a refused the OK brings a message: it is
/// answered and the dialog, still open, cancelled.
TRun RunProperties(qbtest::QbBuilder &qb, const QString &names, const QString &steps, bool ok,
                   const QString &screenshot = QString(), bool refused = false,
                   int member = 0);

} // namespace dialogtest
