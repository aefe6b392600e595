/*
 * Turns the option values of a SQL Server database into a bit set and writes the T-SQL that
 * carries edits back to the server. LoadOptions fills the set and records it as the saved state;
 * callers then edit Options and BrokerState directly, and GetChangesSQL compares both with the
 * saved copy. After the script has run, ChangesApplied has to be called, or the next script
 * repeats the same statements; ForgetChanges restores the saved values instead. The two name
 * tables are indexed by option number, so their order must follow TMSDBOption.
 */
#include "metadata/mssql/MSSQLDBOptions.h"

#include "metadata/mssql/MSSQLMeta.h"

namespace Meta {

namespace {

// Option names for sp_dboption. The entries from msdoEmergency (25) on are null, which is why the
// loop for older servers stops before that number.
const char *const OlderNames[MSDBOptionCount] = {
    "autoclose", "auto create statistics", "auto update statistics", "autoshrink",
    "default to local cursor", "cursor close on commit", "torn page detection",
    "ANSI null default", "ANSI nulls", "ANSI padding", "ANSI warnings", "arithabort",
    "numeric roundabort", "concat null yields null", "quoted identifier", "recursive triggers",
    "offline", "read only", "trunc. log on chkpt.", "select into/bulkcopy", "single user",
    "dbo use only", "subscribed", "published", "merge publish", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Keywords for plain ON/OFF clauses of ALTER DATABASE SET. A null entry marks an option that has
// its own case in GetChangesSQL; a new option needs either a word here or such a case, otherwise
// the default branch would write " ON" without a keyword.
const char *const NewerWords[MSDBOptionCount] = {
    "AUTO_CLOSE", "AUTO_CREATE_STATISTICS", "AUTO_UPDATE_STATISTICS", "AUTO_SHRINK", nullptr,
    "CURSOR_CLOSE_ON_COMMIT", nullptr, "ANSI_NULL_DEFAULT", "ANSI_NULLS", "ANSI_PADDING",
    "ANSI_WARNINGS", "ARITHABORT", "NUMERIC_ROUNDABORT", "CONCAT_NULL_YIELDS_NULL",
    "QUOTED_IDENTIFIER", "RECURSIVE_TRIGGERS", nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, "DB_CHAINING", "TRUSTWORTHY",
    "AUTO_UPDATE_STATISTICS_ASYNC", nullptr, "ALLOW_SNAPSHOT_ISOLATION",
    "READ_COMMITTED_SNAPSHOT", "SUPPLEMENTAL_LOGGING", "DATE_CORRELATION_OPTIMIZATION", nullptr};

} // namespace

// Copies the saved state along with the current one, so pending edits stay pending in the copy.
// m_database is left alone: the copy's script still uses its own database's name and server
// version.
void TMSDBOptions::Assign(const TMSDBOptions &source)
{
    Options = source.Options;
    BrokerState = source.BrokerState;
    m_saved = source.m_saved;
    m_savedBroker = source.m_savedBroker;
}

void TMSDBOptions::LoadOptions(int status, int status2, const QString &stateText, int category,
                               int optionBits)
{
    // Without a database the version counts as 0. The flag decides where torn page detection and
    // the offline state are read from: optionBits and stateText from 2005 on, status bits before.
    const bool v2005 = IsSQL2005OrLater(m_database ? m_database->GetServerVersion() : 0);
    auto set = [&](TMSDBOption o, bool on) { Options.set(size_t(o), on); };
    Options.reset();
    set(msdoAutoClose, status & 1);
    set(msdoAutoCreateStatistics, optionBits & 32);
    set(msdoAutoUpdateStatistics, optionBits & 16);
    set(msdoAutoShrink, optionBits & 8);
    set(msdoDefaultToLocalCursor, status2 & 1048576);
    set(msdoCursorCloseOnCommit, status2 & 33554432);
    set(msdoTornPageDetection, v2005 ? (optionBits & 512) != 0 : (status & 16) != 0);
    set(msdoAnsiNullDefault, status2 & 16384);
    set(msdoAnsiNulls, status2 & 67108864);
    set(msdoAnsiPadding, optionBits & 4);
    set(msdoAnsiWarnings, status2 & 268435456);
    set(msdoArithAbort, optionBits & 2);
    set(msdoNumericRoundAbort, optionBits & 1);
    set(msdoConcatNullYieldsNull, status2 & 65536);
    set(msdoQuotedIdentifier, status2 & 8388608);
    set(msdoRecursiveTriggers, status2 & 131072);
    set(msdoOffline, v2005 ? stateText.compare(u"OFFLINE", Qt::CaseInsensitive) == 0
                           : (status & 512) != 0);
    set(msdoReadOnly, status & 1024);
    set(msdoTruncLogOnChkpt, status & 8);
    set(msdoSelectIntoBulkCopy, status & 4);
    set(msdoSingleUser, status & 4096);
    set(msdoDboUseOnly, status & 2048);
    set(msdoSubscribed, category & 2);
    set(msdoPublished, category & 1);
    set(msdoMergePublish, category & 4);
    set(msdoEmergency, v2005 && stateText.compare(u"EMERGENCY", Qt::CaseInsensitive) == 0);
    set(msdoDBChaining, optionBits & 64);
    set(msdoTrustworthy, optionBits & 128);
    set(msdoAutoUpdateStatsAsync, optionBits & 256);
    set(msdoChecksumPageVerify, (optionBits & 1024) && !(optionBits & 512));
    set(msdoAllowSnapshotIsolation, optionBits & 2048);
    set(msdoReadCommittedSnapshot, optionBits & 4096);
    set(msdoSupplementalLogging, optionBits & 8192);
    set(msdoDateCorrelation, optionBits & 32768);
    set(msdoForcedParameterization, optionBits & 65536);
    // Loading yields only 0 or 1; states 2 and 3 are one-time actions that a caller requests.
    BrokerState = (optionBits & 16384) ? 0 : 1;
    // Makes the loaded values the saved state, so GetChangesSQL returns nothing until something is
    // edited.
    ChangesApplied();
}

// Builds the script without touching the saved state, and returns an empty string when nothing
// differs. From 2005 on, most changes are joined into one ALTER DATABASE statement; before that,
// each option gets its own sp_dboption call and BrokerState is not written.
QString TMSDBOptions::GetChangesSQL() const
{
    const int version = m_database ? m_database->GetServerVersion() : 0;
    const QString db = QuoteName(m_database ? m_database->GetName() : QString());
    const QString crlf = QStringLiteral("\r\n");
    // XOR leaves a bit set only where current and saved differ, so an option switched on and off
    // again drops out.
    const TMSDBOptionSet changed = Options ^ m_saved;
    auto on = [&](int o) { return Options.test(size_t(o)); };
    QString result;
    if (IsSQL2005OrLater(version)) {
        QString lines, separate;
        auto line = [&](const QString &text) {
            lines += QStringLiteral("    ") + text + u',' + crlf;
        };
        // Some settings are spread over two option bits but take a single clause. These flags keep
        // the clause from being written twice when both bits changed.
        bool pageDone = false, stateDone = false, recoveryDone = false, accessDone = false;
        for (int o = 0; o < MSDBOptionCount; ++o) {
            if (!changed.test(size_t(o)))
                continue;
            switch (o) {
            case msdoDefaultToLocalCursor:
                line(on(o) ? QStringLiteral("CURSOR_DEFAULT LOCAL")
                           : QStringLiteral("CURSOR_DEFAULT GLOBAL"));
                break;
            // Moving from torn page detection to checksum changes options 6 and 29: option 6
            // writes PAGE_VERIFY CHECKSUM, and option 29 then finds pageDone set. If both bits are
            // on, CHECKSUM wins.
            case msdoTornPageDetection: case msdoChecksumPageVerify:
                if (!pageDone)
                    line(QStringLiteral("PAGE_VERIFY ")
                         + (on(msdoChecksumPageVerify)  ? QStringLiteral("CHECKSUM")
                            : on(msdoTornPageDetection) ? QStringLiteral("TORN_PAGE_DETECTION")
                                                        : QStringLiteral("NONE")));
                pageDone = true;
                break;
            // The clause follows the resulting state and not the bit that changed: going from
            // offline to emergency writes EMERGENCY once, and clearing both bits writes ONLINE.
            case msdoOffline: case msdoEmergency:
                if (!stateDone)
                    line(on(msdoOffline)     ? QStringLiteral("OFFLINE")
                         : on(msdoEmergency) ? QStringLiteral("EMERGENCY")
                                             : QStringLiteral("ONLINE"));
                stateDone = true;
                break;
            case msdoReadOnly:
                line(on(o) ? QStringLiteral("READ_ONLY") : QStringLiteral("READ_WRITE"));
                break;
            // The recovery model is expressed through the two older flags: truncate on checkpoint
            // means SIMPLE whatever the other says, bulk copy alone means BULK_LOGGED, and neither
            // means FULL.
            case msdoTruncLogOnChkpt: case msdoSelectIntoBulkCopy:
                if (!recoveryDone)
                    line(on(msdoTruncLogOnChkpt)      ? QStringLiteral("RECOVERY SIMPLE")
                         : on(msdoSelectIntoBulkCopy) ? QStringLiteral("RECOVERY BULK_LOGGED")
                                                      : QStringLiteral("RECOVERY FULL"));
                recoveryDone = true;
                break;
            case msdoSingleUser: case msdoDboUseOnly:
                if (!accessDone)
                    line(on(msdoSingleUser)   ? QStringLiteral("SINGLE_USER")
                         : on(msdoDboUseOnly) ? QStringLiteral("RESTRICTED_USER")
                                              : QStringLiteral("MULTI_USER"));
                accessDone = true;
                break;
            // The replication flags yield no clause here; only the sp_dboption branch writes them.
            case msdoSubscribed: case msdoPublished: case msdoMergePublish:
                break;
            // Both snapshot options get a statement of their own, placed ahead of the combined one
            // because they are collected in a separate string.
            case msdoAllowSnapshotIsolation: case msdoReadCommittedSnapshot:
                separate += QStringLiteral("ALTER DATABASE %1\r\nSET %2 %3\r\nGO")
                                .arg(db, QLatin1String(NewerWords[o]),
                                     on(o) ? QStringLiteral("ON") : QStringLiteral("OFF"))
                            + crlf + crlf;
                break;
            case msdoForcedParameterization:
                line(on(o) ? QStringLiteral("PARAMETERIZATION FORCED")
                           : QStringLiteral("PARAMETERIZATION SIMPLE"));
                break;
            default:
                line(QLatin1String(NewerWords[o])
                     + (on(o) ? QStringLiteral(" ON") : QStringLiteral(" OFF")));
            }
        }
        if (BrokerState != m_savedBroker) {
            static const char *const broker[] = {"ENABLE_BROKER", "DISABLE_BROKER", "NEW_BROKER",
                                                 "ERROR_BROKER_CONVERSATIONS"};
            // The range check protects the array index; a value outside 0 to 3 writes nothing.
            if (BrokerState >= 0 && BrokerState <= 3)
                line(QLatin1String(broker[BrokerState]));
        }
        if (!lines.isEmpty()) {
            // Each clause ends in a comma, CR and LF; cutting three characters removes the last
            // separator. The loop then strips the first clause's indent so that it directly
            // follows SET.
            lines.chop(3);
            while (lines.startsWith(u' '))
                lines.remove(0, 1);
            separate += QStringLiteral("ALTER DATABASE %1\r\nSET %2\r\nGO").arg(db, lines) + crlf
                        + crlf;
        }
        result = separate;
    } else {
        const QString name = QuoteStringLiteral(m_database ? m_database->GetName() : QString());
        // Two passes write every "off" before the first "on". Changing from single user to dbo use
        // only therefore releases the first restriction before setting the second.
        for (const bool switchOn : {false, true}) {
            for (int o = 0; o < msdoEmergency; ++o) {
                if (!changed.test(size_t(o)) || on(o) != switchOn)
                    continue;
                // These three options are skipped for servers before SQL Server 2000.
                if (!IsSQL2000OrLater(version)
                    && (o == msdoAnsiPadding || o == msdoArithAbort || o == msdoNumericRoundAbort))
                    continue;
                result += QStringLiteral("EXEC sp_dboption N'%1', '%2', '%3'\r\nGO")
                              .arg(name, QLatin1String(OlderNames[o]),
                                   switchOn ? QStringLiteral("on") : QStringLiteral("off"))
                          + crlf + crlf;
            }
        }
    }
    // Every statement ends in two CR LF pairs; this drops the four characters after the last GO.
    // On an empty result chop does nothing.
    result.chop(4);
    return result;
}

// To be called once the script has succeeded, since it moves the baseline for the next comparison.
void TMSDBOptions::ChangesApplied()
{
    m_saved = Options;
    m_savedBroker = BrokerState;
}

void TMSDBOptions::ForgetChanges()
{
    Options = m_saved;
    BrokerState = m_savedBroker;
}

} // namespace Meta
