/*
 * Holds a fixed table of SELECT texts, each with a flag that limits it to PostgreSQL. The table is
 * built on the first call and shared by reference afterwards, so callers read it and never own it.
 * A row that gives no flag gets false from the struct's default.
 */
#include "QbFixtureQueries.h"

namespace qbtest {

// Rows are compared after a run, so each query has an ORDER BY, except the one of plain
// aggregates, which yields a single row. Keep this for new queries, as SQL promises no row order
// without it.
const std::vector<TFixtureQuery> &StandardFixtureQueries()
{
    // Neighbouring literals in a row join with nothing between them, so a break needs its space
    // inside the quotes: "on " and "d.id" give "on d.id". Non-ASCII letters are written as UTF-8
    // bytes, and a hex escape runs on through following hex digits: "\x84rger" ends at the r, but
    // a letter from a to f there would need a new literal.
    static const std::vector<TFixtureQuery> queries = {
        {"select a, b, title from parent order by a, b"},
        {"select p.title, c.score, d.note from parent p join (child c join child d on "
         "d.id = c.id) on c.pa = p.a and c.pb = p.b order by c.id"},
        {"select p.a, count(*) as n, sum(c.score) total from parent p left outer join child c "
         "on c.pa = p.a and c.pb = p.b group by p.a having count(*) > 0 order by p.a desc"},
        {"select q.pa, q.m from (select pa, max(score) as m from child group by pa) q "
         "order by q.pa"},
        {"select distinct pa from child where score between 5 and 8 or note like 'z%' "
         "order by pa"},
        {"select id, case when score > 6 then 'high' when score is null then 'none' else 'low' "
         "end as lvl, case pa when 1 then 'one' else 'other' end as w from child order by id"},
        {"select a from parent where exists (select 1 from child where child.pa = parent.a) "
         "order by a"},
        {"select a from parent union select pa from child except select 3 order by 1"},
        {"(select a from parent intersect select pa from child) union all select 7 order by 1",
         true},
        {"select \"id\", \"Wert \xC3\x9F \"\"x\"\" `y`\" from \"Odd \"\"q\"\" `b` \xC3\x84rger\" "
         "order by 1"},
        {"select title from parent where a in (1, 2) and b not in (select pb from child where "
         "score < 6) order by title"},
        {"select cast(score as varchar(10)) || note, cast(id as integer) + 1, "
         "coalesce(note, 'none'), nullif(pa, 1) from child order by id"},
        {"select -score, score * 2 + 1, score % 4, (score + 1) / 2 from child order by id"},
        {"select a, b from parent p where not (a = 1 and b = 2) or title is null order by a, b"},
        {"select count(distinct pa), min(score), max(note), count(*) from child"},
        {"select p.*, c.note from parent p cross join child c where c.id = 10 "
         "order by p.a, p.b"},
        {"select x1 from a_b union all select y1 from axb order by 1"},
        {"select a, title from v_parent where title like '%o%' escape '!' order by a"},
        {"select c.id, p.title from child c, parent p where p.a = c.pa and p.b = c.pb "
         "and c.score >= 5 order by c.id"},
        {"select id, score from child where id = any (select id from child where score > 5) "
         "order by id",
         true},
        {"select a, b from parent where a <> all (select pa from child where pa is not null) "
         "order by 1, 2",
         true},
        {"select id, substring(note from 1 for 2) from child order by id", true},
    };
    return queries;
}

} // namespace qbtest
