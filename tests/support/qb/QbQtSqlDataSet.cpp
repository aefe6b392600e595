/*
 * Adapts a QSqlQuery to the TDataSet interface and, on top of that, turns a whole result into text
 * rows. Opening runs the SQL and creates the fields from the driver's record; after that the fetch
 * hook steps the query and the value getters read its current row by column number.
 */
#include "QbQtSqlDataSet.h"

#include "core/meta/DataSet.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace qbtest {

namespace {

class TQtSqlDataSet : public TDataSet
{
public:
    // Passing false keeps this lookup from opening the connection, so it must be open before
    // DoOpen runs the query.
    TQtSqlDataSet(const QString &connection, const QString &sql)
        : m_query(QSqlDatabase::database(connection, false))
    {
        SetSQL(sql);
        // Qt wants forward-only mode set before the query is executed.
        m_query.setForwardOnly(true);
    }
    bool ValueIsNull(int col) override { return m_query.isNull(col); }
    QString ValueAsString(int col) override { return m_query.value(col).toString(); }
    qint64 ValueAsLargeInt(int col) override { return m_query.value(col).toLongLong(); }
    double ValueAsFloat(int col) override { return m_query.value(col).toDouble(); }
    QDateTime ValueAsDateTime(int col) override { return m_query.value(col).toDateTime(); }
    QByteArray ValueAsBytes(int col) override { return m_query.value(col).toByteArray(); }

protected:
    void DoOpen() override
    {
        if (!m_query.exec(SQL()))
            throw EDataSetError(m_query.lastError().text());
        const QSqlRecord record = m_query.record();
        for (int i = 0; i < record.count(); ++i) {
            const QSqlField f = record.field(i);
            // Types not listed below, dates among them, are declared as strings.
            TFieldType type = ftString;
            switch (f.metaType().id()) {
            case QMetaType::Int: case QMetaType::Short: type = ftInteger; break;
            case QMetaType::LongLong: type = ftLargeint; break;
            case QMetaType::Double: type = ftFloat; break;
            default: break;
            }
            // Qt reports an unknown length as -1, which becomes 0 here; a length of 20 stays 20.
            TField *field = AddField(f.name(), type, f.length() > 0 ? int(f.length()) : 0);
            field->Required = f.requiredStatus() == QSqlField::Required;
        }
    }
    void DoClose() override { m_query.finish(); }
    bool DoFetch() override { return m_query.next(); }

private:
    QSqlQuery m_query;
};

} // namespace

std::unique_ptr<TDataSet> NewQtSqlDataSet(const QString &connectionName, const QString &sql)
{
    return std::make_unique<TQtSqlDataSet>(connectionName, sql);
}

QStringList QtSqlRows(const QString &connectionName, const QString &sql)
{
    std::unique_ptr<TDataSet> q = NewQtSqlDataSet(connectionName, sql);
    q->Open();
    QStringList rows;
    while (!q->Eof()) {
        QStringList values;
        // NULL gets its own mark, which keeps it apart from an empty string: NULL and 5 give
        // "<null>|5".
        for (int i = 0; i < q->FieldCount(); ++i)
            values << (q->Field(i)->IsNull() ? QStringLiteral("<null>") : q->Field(i)->AsString());
        rows << values.join(QLatin1Char('|'));
        q->Next();
    }
    q->Close();
    return rows;
}

} // namespace qbtest
