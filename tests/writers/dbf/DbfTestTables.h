#pragma once

// Empty tables for the DBF engine's tests, made as the writer makes them.

#include "writers/dbf/Halcn6db.h"

#include <gtest/gtest.h>

namespace dbftest {

/// Makes a table with the builder of \a type from field lines ("NAME;C;10;0" ...).
inline QString Build(const QString &file, Dbf::TCreateHalcyonDataSet::TgsDBFTypes type,
                     const QStringList &lines)
{
    Dbf::TCreateHalcyonDataSet creator;
    Dbf::THalcyonDataSet ds;
    ds.SetTableName(file);
    creator.DBFTable = &ds;
    creator.CreateFields = lines;
    creator.DBFType = type;
    EXPECT_TRUE(creator.Execute());
    ds.Close();
    return file;
}

} // namespace dbftest
