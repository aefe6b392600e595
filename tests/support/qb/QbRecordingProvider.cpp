/*
 * Serves data sets from a list of canned rules instead of a server and keeps a log of the SQL it
 * was asked for. Tests fill the rules through Answer and Fail, which return the provider so that
 * calls can be chained; CreateDataSet searches the rules in the order they were added.
 */
#include "QbRecordingProvider.h"

#include "core/meta/DataSet.h"
#include "tests/support/MemoryDataSet.h"

using namespace Qb;

namespace qbtest {

std::unique_ptr<TDataSet> TRecordingMetadataProvider::CreateDataSet(const QString &sql)
{
    // Logged before the search, so statements that end in an exception are recorded too.
    Sent << sql;
    for (const TCannedRule &rule : Rules) {
        if (!sql.contains(rule.Key))
            continue;
        if (rule.Fail)
            throw EDataSetError(QStringLiteral("canned failure for ") + rule.Key);
        std::vector<TMemoryDataSet::Column> columns;
        for (int i = 0; i < rule.Columns.size(); ++i) {
            TFieldType type = ftString;
            // One int anywhere in the column makes it an integer column; a row too short to reach
            // it is passed over.
            for (const auto &row : rule.Rows)
                if (i < int(row.size()) && row[size_t(i)].typeId() == QMetaType::Int)
                    type = ftInteger;
            columns.push_back({rule.Columns.at(i), type});
        }
        return std::make_unique<TMemoryDataSet>(columns, rule.Rows);
    }
    throw EDataSetError(QStringLiteral("no such object: ") + sql);
}

TRecordingMetadataProvider &TRecordingMetadataProvider::Answer(
    const QString &key, const QStringList &columns, std::vector<std::vector<QVariant>> rows)
{
    Rules.push_back({key, columns, std::move(rows), false});
    return *this;
}

TRecordingMetadataProvider &TRecordingMetadataProvider::Fail(const QString &key)
{
    Rules.push_back({key, {}, {}, true});
    return *this;
}

QStringList TRecordingMetadataProvider::Queries() const
{
    QStringList out;
    for (const QString &s : Sent)
        if (!s.startsWith(QLatin1String("select 1 as dummy_value")))
            out << s;
    return out;
}

} // namespace qbtest
