#pragma once

// A metadata provider that records the SQL it is sent and answers with canned rows: it stands
// in for the servers that do not run here (the dialect providers' catalog queries are checked
// against what it recorded).

#include "querybuilder/core/ztMetadataProvider.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class TDataSet;

namespace qbtest {

/// Canned answers: the first rule whose key the SQL text contains answers it, with rows or
/// by failing; SQL that no rule answers fails with "no such object".
struct TCannedRule
{
    QString Key;
    QStringList Columns;
    std::vector<std::vector<QVariant>> Rows;
    bool Fail = false;
};

class TRecordingMetadataProvider : public Qb::TztBaseMetadataProvider
{
public:
    bool ExecSQLAllowed = true;
    std::vector<TCannedRule> Rules;
    QStringList Sent;

    bool CanExecSQL() const override { return ExecSQLAllowed; }
    std::unique_ptr<TDataSet> CreateDataSet(const QString &sql) override;
    TRecordingMetadataProvider &Answer(const QString &key, const QStringList &columns,
                                       std::vector<std::vector<QVariant>> rows = {});
    TRecordingMetadataProvider &Fail(const QString &key);
    /// The SQL texts sent that are not existence probes ("select 1 as dummy_value ...").
    QStringList Queries() const;
};

} // namespace qbtest
