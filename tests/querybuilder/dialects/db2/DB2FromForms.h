#pragma once

// Every FROM source and join form of the DB2 grammar, as typed and as the SQL builder and the
// query model write it back on one line: a plain table, aliases with and without AS,
// TABLESAMPLE, ONLY ( ) and OUTER ( ), derived tables (with a column list, LATERAL, TABLE,
// RETURN DATA UNTIL), a VALUES table, TABLE functions, comma sources, every join kind, nested
// join parts, bracketed groups, and the forms inside sub-queries.

namespace qbtest {

struct TDB2FromForm
{
    const char *Sql;
    const char *Written;
};

inline const TDB2FromForm kDB2FromForms[] = {
    {"select * from s.t", "Select * From s.t"},
    {"select * from s.t x", "Select * From s.t x"},
    {"select * from s.t as x", "Select * From s.t As x"},
    {"select * from t x tablesample bernoulli (10) repeatable (5)",
     "Select * From t x TableSample Bernoulli (10) Repeatable(5)"},
    {"select x.a from only (s.t) x", "Select x.a From Only (s.t) x"},
    {"select * from ONLY(s.t) AS x", "Select * From Only (s.t) As x"},
    {"select t.a from only (t)", "Select t.a From Only (t)"},
    {"select x.a from outer (s.t) x", "Select x.a From Outer (s.t) x"},
    {"select * from outer (\"s\".\"Only\")", "Select * From Outer (\"s\".\"Only\")"},
    {"select * from only (only) outer", "Select * From Only (only) outer"},
    {"select * from (select a from t) as x (c1)", "Select * From (Select a From t) As x(c1)"},
    {"select * from lateral (select a from t) x", "Select * From Lateral (Select a From t) x"},
    {"select * from table (select a from t) x", "Select * From Table (Select a From t) x"},
    {"select * from lateral return data until federated sqlstate value '01234' within "
     "(select a from t) x",
     "Select * From Lateral Return Data Until Federated SQLState Value '01234' Within "
     "(Select a From t) x"},
    {"select * from (values (1, 2), (3, 4)) as v (a, b)",
     "Select * From (Values (1, 2), (3, 4)) As v(a, b)"},
    {"select * from table (s.f(1, 2)) as r", "Select * From TABLE(s.f(1, 2)) As r"},
    {"select * from table (f())", "Select * From TABLE(f())"},
    {"select * from t1, only (t2) y", "Select * From t1, Only (t2) y"},
    {"select * from t1 cross join outer (t2)", "Select * From t1 Cross Join Outer (t2)"},
    {"select * from only (t1) x join t2 on x.a = t2.a",
     "Select * From Only (t1) x Inner Join t2 On x.a = t2.a"},
    {"select * from t1 inner join only (t2) y on t1.a = y.a",
     "Select * From t1 Inner Join Only (t2) y On t1.a = y.a"},
    {"select * from t1 left outer join outer (t2) y on t1.a = y.a",
     "Select * From t1 Left Outer Join Outer (t2) y On t1.a = y.a"},
    {"select * from t1 left join t2 on t1.a = t2.a",
     "Select * From t1 Left Join t2 On t1.a = t2.a"},
    {"select * from outer (t1) x right join only (t2) y on x.a = y.a",
     "Select * From Outer (t1) x Right Join Only (t2) y On x.a = y.a"},
    {"select * from t1 full outer join t2 on t1.a = t2.a",
     "Select * From t1 Full Outer Join t2 On t1.a = t2.a"},
    {"select * from a left join only (b) inner join c on b.x = c.x on a.y = b.y",
     "Select * From a Left Join (Only (b) Inner Join c On b.x = c.x) On a.y = b.y"},
    {"select * from (only (t1) x join t2 on x.a = t2.a)",
     "Select * From (Only (t1) x Inner Join t2 On x.a = t2.a)"},
    {"select * from ((only (t1)))", "Select * From ((Only (t1)))"},
    {"select * from (select a from only (t) x) q, outer (u)",
     "Select * From (Select a From Only (t) x) q, Outer (u)"},
    {"select * from t where exists (select 1 from only (u) y where y.a = t.a)",
     "Select * From t Where Exists(Select 1 From Only (u) y Where y.a = t.a)"},
};

} // namespace qbtest
