#pragma once

// The options of a SQL Server database (auto close, recovery model, read only, snapshot
// isolation and the rest) as one set of flags, derived from the catalog values the database
// reads at connect, and the script that applies changed options: ALTER DATABASE SET from 2005
// on, sp_dboption before.

#include <QString>

#include <bitset>

namespace Meta {

class TMSDatabase;

/// Option numbers 0..34.
enum TMSDBOption : int {
    msdoAutoClose, msdoAutoCreateStatistics, msdoAutoUpdateStatistics, msdoAutoShrink,
    msdoDefaultToLocalCursor, msdoCursorCloseOnCommit, msdoTornPageDetection,
    msdoAnsiNullDefault, msdoAnsiNulls, msdoAnsiPadding, msdoAnsiWarnings, msdoArithAbort,
    msdoNumericRoundAbort, msdoConcatNullYieldsNull, msdoQuotedIdentifier,
    msdoRecursiveTriggers, msdoOffline, msdoReadOnly, msdoTruncLogOnChkpt, msdoSelectIntoBulkCopy,
    msdoSingleUser, msdoDboUseOnly, msdoSubscribed, msdoPublished, msdoMergePublish,
    msdoEmergency, msdoDBChaining, msdoTrustworthy, msdoAutoUpdateStatsAsync,
    msdoChecksumPageVerify, msdoAllowSnapshotIsolation, msdoReadCommittedSnapshot,
    msdoSupplementalLogging, msdoDateCorrelation, msdoForcedParameterization
};
constexpr int MSDBOptionCount = 35;
using TMSDBOptionSet = std::bitset<MSDBOptionCount>;

class TMSDBOptions
{
public:
    explicit TMSDBOptions(TMSDatabase *database) : m_database(database) {}

    TMSDBOptionSet Options;   ///< what a caller edits
    int BrokerState = 1;      ///< 0 enabled, 1 disabled, 2 new broker, 3 error conversations

    void Assign(const TMSDBOptions &source);
    bool Has(TMSDBOption option) const { return Options.test(size_t(option)); }
    /// Derives the options from the catalog values; saved := current.
    void LoadOptions(int status, int status2, const QString &stateText, int category,
                     int optionBits);
    /// The script for the options changed since the last load or apply.
    QString GetChangesSQL() const;
    void ChangesApplied();
    void ForgetChanges();

private:
    TMSDatabase *m_database;
    TMSDBOptionSet m_saved;
    int m_savedBroker = 1;
};

} // namespace Meta
