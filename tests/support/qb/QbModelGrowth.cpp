/*
 * Builds SELECT statements of a chosen size, one construct to a row, as plain text without parsing
 * them. Each row pairs a short key and a readable name with its function. The size counts
 * something different from row to row, such as levels, members or joins, so equal sizes do not
 * mean equally long statements.
 */
#include "QbModelGrowth.h"

#include <QStringList>

namespace qbtest {

const std::vector<TModelConstruct> &ModelConstructs()
{
    static const std::vector<TModelConstruct> constructs = {
        {"derived", "nested derived tables",
         [](int n) {
             // Each turn wraps the text so far: n = 2 gives "select * from (select * from (select
             // * from t) q0) q1".
             QString sql = QStringLiteral("select * from t");
             for (int i = 0; i < n; ++i)
                 sql = QStringLiteral("select * from (%1) q%2").arg(sql).arg(i);
             return sql;
         }},
        {"exists", "nested EXISTS",
         [](int n) {
             QString sql = QStringLiteral("select a from t");
             for (int i = 0; i < n; ++i)
                 sql = QStringLiteral("select a from t where exists (%1)").arg(sql);
             return sql;
         }},
        {"union", "union members",
         [](int n) {
             // Here n is the number of members, so 0 gives an empty text.
             QStringList members;
             for (int i = 0; i < n; ++i)
                 members << QStringLiteral("select a from t%1").arg(i);
             return members.join(QStringLiteral(" union "));
         }},
        {"union_right", "right-nested union",
         [](int n) {
             // Each member's right operand is the bracketed union of the members after it.
             QString sql = QStringLiteral("select a from t%1").arg(n);
             // Built from the innermost member outwards, so n = 2 gives "select a from t0 union
             // (select a from t1 union (select a from t2))", with n + 1 members.
             for (int i = n - 1; i >= 0; --i)
                 sql = QStringLiteral("select a from t%1 union (%2)").arg(i).arg(sql);
             return sql;
         }},
        {"joins", "bracketed joins",
         [](int n) {
             QString from = QStringLiteral("t0");
             // Each join refers to the table added before it: n = 2 gives "((t0 inner join t1 on
             // t1.a = t0.a) inner join t2 on t2.a = t1.a)".
             for (int i = 1; i <= n; ++i)
                 from = QStringLiteral("(%1 inner join t%2 on t%2.a = t%3.a)")
                            .arg(from)
                            .arg(i)
                            .arg(i - 1);
             return QStringLiteral("select t0.a from ") + from;
         }},
        {"with", "WITH chain",
         [](int n) {
             // Needs n of at least 1, as the final SELECT reads item n - 1. For n = 2, c1 reads c0
             // and the query reads c1.
             QStringList items{QStringLiteral("c0 as (select a from t)")};
             for (int i = 1; i < n; ++i)
                 items << QStringLiteral("c%1 as (select a from c%2)").arg(i).arg(i - 1);
             return QStringLiteral("with ") + items.join(QStringLiteral(", "))
                    + QStringLiteral(" select a from c%1").arg(n - 1);
         }},
        {"brackets", "brackets around one query",
         [](int n) {
             return QString(n, QLatin1Char('(')) + QStringLiteral("select a from t")
                    + QString(n, QLatin1Char(')'));
         }},
    };
    return constructs;
}

} // namespace qbtest
