#pragma once

// Variants of a database file that the Jet writer must refuse, each left byte for byte as it
// was, for the test files of this folder.

#include "core/writers/jet/JetDatabase.h"
#include "tests/support/MdbTools.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace jettest {

struct TRefusedFile
{
    const char *Name;
    std::function<void(QByteArray &)> Change;   ///< makes the variant from the good bytes
    const char *Error;                          ///< a part of the refusal's message
};

/// Opens \a file and adds the table "Added" of one row, as an export into it does.
inline void AddOneTable(const QString &file)
{
    auto db = Jet::TJetDatabase::OpenCopy(file);
    auto table = db->CreateTable(QStringLiteral("Added"),
                                 {Jet::TColumnDef{QStringLiteral("x"), Jet::ctLong}});
    table->SetInteger(0, 1);
    table->PostRow();
    table->Finish();
    db->Commit();
}

/// Writes each variant of \a good to \a file, opens it and adds a table of one row: EJetError
/// with the case's text (at the open or at the table), the file unchanged, and the folder holding
/// \a entries only (no working copy left behind).
inline void ExpectRefusedUntouched(const QByteArray &good, const QString &file,
                                   const std::vector<TRefusedFile> &cases,
                                   const QStringList &entries)
{
    for (const TRefusedFile &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = good;
        c.Change(bytes);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const QString before = testsupport::FileSha256(file);
        try {
            AddOneTable(file);
            ADD_FAILURE() << "accepted";
        } catch (const Jet::EJetError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Error)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(testsupport::FileSha256(file), before);
        EXPECT_EQ(QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden | QDir::System),
                  entries);
    }
}

} // namespace jettest
