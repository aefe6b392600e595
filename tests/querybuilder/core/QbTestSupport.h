#pragma once

// Shared helpers of the query builder core tests: a context with the test dialect, a metadata
// container filled in code.

#include "tests/support/qb/QbStableText.h"
#include "tests/support/qb/TestDialect.h"

#include "querybuilder/core/ztAST.h"
#include "querybuilder/core/ztMetadata.h"
#include "querybuilder/core/ztMetadataContainer.h"
#include "querybuilder/core/ztQualifiedNames.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"

#include <QString>

#include <memory>

namespace qbtest {

/// A context with the test dialect's provider. Trees made in it must be freed before it.
using QbEnv = TQbEnv<TTestSyntaxProvider>;

/// A context, a container and helpers to add objects by their dotted names.
struct QbModel
{
    QbModel() : Container(nullptr, &Env.Context) { Env.Context.SetMetadataContainer(&Container); }
    ~QbModel() { Env.Context.SetMetadataContainer(nullptr); }

    template <class T = Qb::TztMetadataTable>
    T *Add(const char *database, const char *schema, const char *name,
           std::initializer_list<const char *> fields = {})
    {
        auto *object = new T(&Container, &Env.Context);
        if (database) {
            Qb::TastPtr<Qb::TSQLQualifiedName> db(
                Env.Context.ParseQualifiedName(QString::fromUtf8(database)));
            object->SetDatabaseName(db.get());
        }
        if (schema) {
            Qb::TastPtr<Qb::TastTokenIdentifier> s(
                Env.Context.ParseIdentifierQuoted(QString::fromUtf8(schema)));
            object->SetSchemaName(s.get());
        }
        Qb::TastPtr<Qb::TastTokenIdentifier> n(
            Env.Context.ParseIdentifierQuoted(QString::fromUtf8(name)));
        object->SetObjectName(n.get());
        for (const char *field : fields)
            object->GetFields()->AddFieldByNameStr(QString::fromUtf8(field));
        Container.AddObject(object);
        return object;
    }
    Qb::TztMetadataObject *Find(const char *name)
    {
        Qb::TastPtr<Qb::TSQLQualifiedName> n(
            Env.Context.ParseQualifiedName(QString::fromUtf8(name)));
        return Container.FindObject(n.get());
    }

    QbEnv Env;
    Qb::TztMetadataContainer Container;
};

} // namespace qbtest
