/*
 * Answers SQL statements from JSON files that are read once into a list. A scope installs a
 * factory whose connections share that list and its log. A connection hands out data sets that
 * look up their statement when opened and turn JSON cells into typed values; statements run
 * through DoExecute use the same lookup. The connection's Busy flag ties the two together: an open
 * data set sets it, closing clears it, and neither path starts while it is set. The last part
 * checks SQL scripts for quotes left open.
 */
#include "tests/support/MSFixtureConnection.h"

#include "core/sql/uTokenizer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace testsupport {

namespace {

TFieldType TypeOfName(const QString &type)
{
    if (type == u"int")
        return ftLargeint;
    if (type == u"bit")
        return ftBoolean;
    if (type == u"float")
        return ftFloat;
    if (type == u"datetime")
        return ftDateTime;
    if (type == u"decimal")
        return ftBCD;
    if (type == u"bytes")
        return ftVarBytes;
    // Reached by "str", by an empty name and by an unknown one alike, so a misspelt type reads as
    // text.
    return ftString;
}

/// A data set over one fixture answer, opened on its connection like a statement.
class TFixtureDataSet : public Meta::TMSRowsDataSet
{
public:
    explicit TFixtureDataSet(TMSFixtureConnection &connection) : m_connection(connection) {}
    ~TFixtureDataSet() override
    {
        // Closed here because DoClose is virtual: after this destructor the override can no longer
        // run, and Busy would stay set on the connection.
        if (Active())
            Close();
    }

protected:
    void DoOpen() override
    {
        // Like the program's connection, every statement opened passes the SQL monitor.
        Meta::MonitorStatement(m_connection, SQL(), [this] {
            Answer();
            return qint64(-1);
        });
    }
    void DoClose() override { m_connection.Busy = false; }

private:
    void Answer()
    {
        m_connection.CheckOpen();
        if (m_connection.Busy)
            throw EDatabaseError(QStringLiteral("Connection is busy with results for another "
                                                "command"),
                                 QStringLiteral("HY000"));
        // The pointer stays good after Find gives up its lock, because the list of answers is
        // filled only in the constructor of TMSFixtures.
        const TMSFixtures::TAnswer *a = m_connection.Fixtures().Find(SQL());
        if (!a)
            throw EDatabaseError(QStringLiteral("No fixture answers the statement: ") + SQL(),
                                 QStringLiteral("42S02"));
        if (!a->ErrorState.isEmpty())
            throw EDatabaseError(a->ErrorMessage, a->ErrorState);
        Columns = a->Columns;
        Rows.clear();
        for (const QJsonValue &r : a->Rows) {
            std::vector<QVariant> row;
            const QJsonArray cells = r.toArray();
            for (qsizetype i = 0; i < cells.size(); ++i) {
                const QJsonValue v = cells.at(i);
                // A cell beyond the declared columns is read as text.
                const TFieldType type = size_t(i) < Columns.size() ? Columns[size_t(i)].Type
                                                                   : ftString;
                if (v.isNull())
                    row.emplace_back();
                else if (type == ftLargeint)
                    row.emplace_back(qint64(v.toDouble()));
                else if (type == ftBoolean)
                    row.emplace_back(v.isBool() ? v.toBool() : v.toInt() != 0);
                else if (type == ftFloat)
                    row.emplace_back(v.toDouble());
                else if (type == ftVarBytes)
                    row.emplace_back(QByteArray::fromHex(v.toString().toLatin1()));
                else if (type == ftDateTime) {
                    QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
                    // Changes the label, not the clock reading: "2024-05-01T10:00:00" stays 10:00
                    // and becomes UTC, whatever the zone of the machine.
                    dt.setTimeSpec(Qt::UTC);
                    row.emplace_back(dt);
                } else
                    row.emplace_back(v.isString() ? v.toString() : v.toVariant().toString());
            }
            Rows.push_back(std::move(row));
        }
        // Set only once the rows are ready, so a statement that throws above leaves the connection
        // free for the next one.
        m_connection.Busy = true;
        Meta::TMSRowsDataSet::DoOpen();
    }

    TMSFixtureConnection &m_connection;
};

} // namespace

QString MSFixturePath(const QString &name)
{
    if (name.startsWith(u'/'))
        return name;
    return SourceDir() + QStringLiteral("/tests/metadata/mssql/fixtures/") + name;
}

bool ConnectFixtureDatabase(Meta::TMSDatabase &db)
{
    db.SetHost(QStringLiteral("db1"));
    db.Name = QStringLiteral("shop");
    db.WinAuth = false;
    db.SetLogin(QStringLiteral("sa"));
    db.RefreshOnConnect = false;
    return db.Connect();
}

TMSFixtures::TMSFixtures(const QStringList &files)
{
    for (const QString &name : files) {
        QFile f(MSFixturePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Cannot read the fixture file ") + f.fileName());
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        if (doc.isNull())
            throw Exception(QStringLiteral("Fixture file %1: %2 at %3")
                                .arg(f.fileName(), error.errorString())
                                .arg(error.offset));
        for (const QJsonValue &v : doc.object().value(QStringLiteral("answers")).toArray()) {
            const QJsonObject o = v.toObject();
            TAnswer a;
            // A missing key reads as an empty array. An answer without "match" is therefore
            // loaded, but Find never picks it.
            for (const QJsonValue &m : o.value(QStringLiteral("match")).toArray())
                a.Match << m.toString();
            for (const QJsonValue &c : o.value(QStringLiteral("columns")).toArray()) {
                const QString column = c.toString();
                // Split at the first colon: "id:int" gives the name "id" and type int, while plain
                // "id" passes an empty type and becomes text.
                const qsizetype colon = column.indexOf(u':');
                a.Columns.push_back({colon < 0 ? column : column.left(colon),
                                     TypeOfName(colon < 0 ? QString() : column.mid(colon + 1)),
                                     0});
            }
            a.Rows = o.value(QStringLiteral("rows")).toArray();
            const QJsonObject e = o.value(QStringLiteral("error")).toObject();
            // An empty state is what marks an answer as a success, so an error given with a
            // message but no state is served as rows.
            a.ErrorState = e.value(QStringLiteral("state")).toString();
            a.ErrorMessage = e.value(QStringLiteral("message")).toString();
            a.Times = o.value(QStringLiteral("times")).toInt(-1);
            m_answers.push_back(std::move(a));
        }
    }
}

QStringList TMSFixtures::Log() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_log;
}

void TMSFixtures::ClearLog()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log.clear();
}

QStringList TMSFixtures::Sent(const QString &text) const
{
    QStringList found;
    // Log returns a copy, so the search runs without the lock. Taking the lock here as well would
    // deadlock, as the mutex is not recursive.
    for (const QString &s : Log())
        if (s.contains(text))
            found << s;
    return found;
}

void TMSFixtures::Record(const QString &text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log << text;
}

// Logs first, so statements that find no answer are in the log too. Lookup and countdown share one
// lock, so workers on several connections draw on the same count. With "times" 2 the first two
// matches return the error (2 to 1, then 1 to 0); the third passes over it and may reach a later
// answer.
const TMSFixtures::TAnswer *TMSFixtures::Find(const QString &sql)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_log << sql;
    for (TAnswer &a : m_answers) {
        // Without this start value an empty match list would fit every statement.
        bool all = !a.Match.isEmpty();
        for (const QString &m : a.Match)
            all = all && sql.contains(m);
        if (!all)
            continue;
        if (!a.ErrorState.isEmpty() && a.Times == 0)
            continue;   // the error has happened as often as asked
        if (!a.ErrorState.isEmpty() && a.Times > 0)
            --a.Times;
        return &a;
    }
    return nullptr;
}

TMSFixtureScope::TMSFixtureScope(const QStringList &files)
    : m_fixtures(std::make_shared<TMSFixtures>(files))
{
    // The factory captures this shared pointer rather than the scope itself, so connections that
    // outlive the scope still have their fixtures.
    std::shared_ptr<TMSFixtures> fixtures = m_fixtures;
    Meta::SetMSConnectionFactory(
        [fixtures] { return std::make_unique<TMSFixtureConnection>(fixtures); });
}

TMSFixtureScope::~TMSFixtureScope()
{
    // Sets null, not the factory that was there before, so scopes cannot be nested.
    Meta::SetMSConnectionFactory(nullptr);
}

// ---- TMSFixtureConnection ----

TMSFixtureConnection::TMSFixtureConnection(std::shared_ptr<TMSFixtures> fixtures)
    : m_fixtures(std::move(fixtures))
{
}

// Both statement paths call this before Find, so a statement on a closed connection throws without
// being logged.
void TMSFixtureConnection::CheckOpen() const
{
    if (!m_connected)
        throw EDatabaseError(QStringLiteral("The connection is not open"),
                             QStringLiteral("08003"));
}

void TMSFixtureConnection::Open(const Meta::TMSConnectionSettings &settings)
{
    Settings = settings;
    // Recorded before the failure check, so refused attempts show up in the log too, for example
    // as "OPEN db1/shop".
    m_fixtures->Record(QStringLiteral("OPEN ") + settings.Host + u'/' + settings.Database);
    if (!m_fixtures->FailOpen.isEmpty())
        throw EDatabaseError(m_fixtures->FailOpen, QStringLiteral("08001"));
    m_connected = true;
}

void TMSFixtureConnection::Close()
{
    // Closing twice logs one entry. An open transaction is dropped without a ROLLBACK entry.
    if (m_connected)
        m_fixtures->Record(QStringLiteral("CLOSE"));
    m_connected = false;
    m_inTransaction = false;
    Busy = false;
}

// Nothing is checked or logged until the data set is opened. It keeps a reference to this
// connection, which must outlive it.
std::unique_ptr<TDataSet> TMSFixtureConnection::CreateDataSet(const QString &sql, int, unsigned)
{
    auto ds = std::make_unique<TFixtureDataSet>(*this);
    ds->SetSQL(sql);
    return ds;
}

qint64 TMSFixtureConnection::DoExecute(const QString &sql, int)
{
    CheckOpen();
    if (Busy)
        throw EDatabaseError(QStringLiteral("Connection is busy with results for another command"),
                             QStringLiteral("HY000"));
    const TMSFixtures::TAnswer *a = m_fixtures->Find(sql);
    if (a && !a->ErrorState.isEmpty())
        throw EDatabaseError(a->ErrorMessage, a->ErrorState);
    // The number of fixture rows stands in for the affected count: an answer with two rows returns
    // 2, no answer returns 0.
    return a ? a->Rows.size() : 0;
}

void TMSFixtureConnection::StartTransaction()
{
    m_fixtures->Record(QStringLiteral("BEGIN TRANSACTION"));
    m_inTransaction = true;
}

void TMSFixtureConnection::Commit()
{
    m_fixtures->Record(QStringLiteral("COMMIT"));
    m_inTransaction = false;
}

void TMSFixtureConnection::Rollback()
{
    m_fixtures->Record(QStringLiteral("ROLLBACK"));
    m_inTransaction = false;
}

namespace {

/// Whether a quoted token ends in its closing quote that is not one half of a doubled pair.
bool QuotedTokenClosed(const QString &text, const TTokenizer &tokenizer)
{
    // The opening quote stands first, or second after a prefix letter (N'...').
    for (qsizetype open = 0; open < std::min<qsizetype>(2, text.size()); ++open)
        for (const TIdentifierQuote &q : tokenizer.Quotes()) {
            if (text.at(open) != q.OpenQuote)
                continue;
            for (qsizetype i = open + 1; i < text.size(); ++i) {
                if (text.at(i) != q.CloseQuote)
                    continue;
                // A doubled quote is skipped as a pair. In N'it''s' the quotes at 4 and 5 are
                // passed over and the one at 7, the last character, closes the token. In 'it'' the
                // pair uses up the end, so the token counts as open.
                if (q.Doubling && i + 1 < text.size() && text.at(i + 1) == q.CloseQuote) {
                    ++i;
                    continue;
                }
                return i == text.size() - 1;
            }
            return false;
        }
    // No known opening quote in the first two characters: treated as closed.
    return true;
}

} // namespace

QStringList UnclosedQuotedTokens(const QString &script)
{
    // Starts with one empty batch, so last() below is valid from the first line on.
    QStringList batches(QString{});
    for (const QString &line : script.split(u'\n')) {
        // The cut ignores quoting, so a string running across a GO line is split and its first
        // half is reported.
        if (line.trimmed().compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0)
            batches << QString();
        else
            batches.last() += line + u'\n';
    }
    QStringList unclosed;
    TMSSQLTokenizer tokenizer;
    for (const QString &batch : batches) {
        // One tokenizer serves all batches; its text is replaced each time, so a token cannot run
        // on into the next batch.
        tokenizer.SetText(batch);
        for (const TToken *t = tokenizer.Token(); !t->HasKind(tokEnd); t = tokenizer.NextToken())
            if (t->HasKind(tokQuoted) && !QuotedTokenClosed(t->Text(), tokenizer))
                unclosed << t->Text();
    }
    return unclosed;
}

} // namespace testsupport
