/*
 * Makes random SELECT statements over the tables of kNameTables, repeatable from a seed. Make
 * resets the state kept for one statement, then Select writes each block: FromTree comes first,
 * because it records the sources from which Column draws names for the later clauses. Select also
 * records what each output column is called and where it came from, and OrderBy works from that
 * record. Derived tables, WITH items and sub-queries recurse through the same methods, held in
 * check by a depth limit and a budget shared by the whole statement. Every choice comes from
 * m_random, so one more or one fewer draw changes what follows it in that statement.
 */
#include "QbQueryGenerator.h"

#include "QbNameMeaning.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <vector>

namespace qbtest {

namespace {

// Aliases of FROM items and of output columns: some are column names of the tables, so that
// a name may stand for an alias, an input column or both.
const char *const kSourceAliases[] = {"x", "y", "z", "u", "v", "w", "s", "a", "k", "n2"};
// A single "k" is in the list, while the fallback in Select writes "k" with a number, so the
// fallback cannot repeat a name from here.
const char *const kColumnAliases[] = {"a", "b", "c", "d", "e", "k", "m", "v", "s", "t"};

} // namespace

// The sources of one block, or of part of its FROM when an ON clause is written. Inside one block
// each Ref is used once, which is what lets a qualifier pick out a single source.
struct TQueryGenerator::Level
{
    std::vector<Source> Sources;
};

/// The levels a name may reach, the innermost last.
struct TQueryGenerator::Scope
{
    // Borrowed pointers to levels that live in the callers' frames. Sources added to a block while
    // its FROM is being written are therefore seen at once through every scope that points to it.
    std::vector<const Level *> Levels;
};

/// A SELECT block being made: its sources and its output columns.
struct TQueryGenerator::Block
{
    Level From;
    // Its last pointer is the address of From in this same object, so a Block must not be copied
    // or moved between Select and OrderBy.
    Scope Inner;                ///< the levels around it and its own
    QStringList Outputs;        ///< output column names (empty: a name the server makes)
    QStringList OutputColumns;  ///< per output: the column as written when it is a plain one
    QStringList OutputSources;  ///< per output: "source.column" when it is a plain column
    std::vector<bool> Aliased;  ///< per output: named by an alias
    bool Grouped = false;
    bool Distinct = false;
    bool Named = false;         ///< every output named once (a derived table, a WITH item)
};

// A count of 0 or 1 answers 0 without drawing, so such a call leaves the random sequence where it
// was. Any other count takes one draw and gives 0 to count - 1.
int TQueryGenerator::Pick(int count)
{
    return count <= 1 ? 0 : int(m_random() % std::uint64_t(count));
}

bool TQueryGenerator::Chance(int percent)
{
    return Pick(100) < percent;
}

// Grants a sub-query and charges it to the statement's budget in one step, so a caller that gets
// true has to write one. Callers therefore test it last: in a condition such as Chance(10) &&
// TakeSubQuery(depth) nothing is spent when the chance fails. The depth test ends the recursion,
// as nothing at depth 2 opens another sub-query.
bool TQueryGenerator::TakeSubQuery(int depth)
{
    if (depth >= 2 || m_subQueries <= 0)
        return false;
    --m_subQueries;
    return true;
}

QString TQueryGenerator::Name(const QString &name)
{
    // The test is on the spelling alone: an alias that equals a table or column name, such as "a"
    // or "n2", also stays unquoted under this profile.
    if (!m_profile.QuoteTableNames) {
        for (const TNameTable &table : kNameTables) {
            if (name == QLatin1String(table.Name))
                return name;
            for (const char *column : table.Columns)
                if (name == QLatin1String(column))
                    return name;
        }
    }
    // Whether a name is quoted is drawn once per statement and remembered, so an alias and the
    // later references to it are written the same way.
    auto found = m_quoted.find(name);
    if (found == m_quoted.end())
        found = m_quoted.emplace(name, Chance(25)).first;
    return found->second ? m_profile.Quote + name + m_profile.Quote : name;
}

// Picks a source and one of its columns, then writes the name so that it binds to that very source
// from the innermost level. With n1 outside and n2 inside, column a of n1 must be written n1.a,
// since a bare a is found in n2 first. When neither form reaches the source, because an inner
// level hides both the column and the qualifier, another pick is tried. The resolved argument
// receives the unquoted "source.column", whatever form was written.
QString TQueryGenerator::Column(const Scope &scope, bool innerOnly, QString *resolved)
{
    const std::vector<const Level *> &levels = scope.Levels;
    for (int attempt = 0; attempt < 8 && !levels.empty(); ++attempt) {
        int level = int(levels.size()) - 1;
        // Outer levels are reached only from here, and this is what makes a sub-query correlated.
        // Pick(level) gives 0 to level - 1, so the innermost level is left out of that draw.
        if (!innerOnly && level > 0 && Chance(30))
            level = Pick(level);
        const Level *chosen = levels[size_t(level)];
        if (chosen->Sources.empty())
            continue;
        const Source &source = chosen->Sources[size_t(Pick(int(chosen->Sources.size())))];
        if (source.Columns.isEmpty())
            continue;
        const QString column = source.Columns[Pick(int(source.Columns.size()))];
        // The server finds a bare name at the innermost level that has it, and refuses it there
        // when two sources have it; a qualifier at the innermost level with that name.
        bool bare = false;
        bool qualified = false;
        for (int l = int(levels.size()) - 1; l >= 0; --l) {
            int holders = 0;
            for (const Source &s : levels[size_t(l)]->Sources)
                holders += s.Columns.contains(column) ? 1 : 0;
            if (holders > 0) {
                // Only the innermost level holding the column counts, even when it is not the
                // chosen one: two holders there make the bare name ambiguous, and the search does
                // not go on outwards.
                bare = l == level && holders == 1;
                break;
            }
        }
        for (int l = int(levels.size()) - 1; l >= 0; --l) {
            const auto &sources = levels[size_t(l)]->Sources;
            if (std::any_of(sources.begin(), sources.end(),
                            [&](const Source &s) { return s.Ref == source.Ref; })) {
                qualified = l == level;
                break;
            }
        }
        if (resolved && (bare || qualified))
            *resolved = source.Ref + QLatin1Char('.') + column;
        // A bare name is written when it is the only form that binds, and otherwise in 45 of 100
        // cases. While m_qualifyAll is set, it is written only if the qualifier is hidden.
        if (bare && (!qualified || (!m_qualifyAll && Chance(45))))
            return Name(column);
        if (qualified)
            return Name(source.Ref) + QLatin1Char('.') + Name(column);
    }
    // Reached when eight picks found nothing that binds, or when there are no levels. A constant
    // keeps the statement valid, and resolved then holds "1", which has no dot and so names no
    // source.
    if (resolved)
        *resolved = QStringLiteral("1");
    return QStringLiteral("1");
}

// Writes a sub-query with one output column. The select list draws from its own sources only,
// while the WHERE clause may use names of the scope around it. The block is local: the text
// outlives the call, but the scope pointing to it does not.
QString TQueryGenerator::SubQuery(const Scope &scope, int depth, bool scalar)
{
    Block block;
    block.Inner = scope;
    block.Inner.Levels.push_back(&block.From);
    int budget = 1 + Pick(2);
    QString from = FromTree(block.Inner, block.From, depth + 1, budget);
    QString select;
    // An aggregate without GROUP BY returns exactly one row, even over no rows, so the text can
    // stand wherever a single value is expected.
    if (scalar) {
        const char *const aggregates[] = {"max", "min", "count", "sum"};
        select = QStringLiteral("%1(%2)").arg(QLatin1String(aggregates[Pick(4)]),
                                              Column(block.Inner, true));
        if (Chance(15))
            select = QStringLiteral("count(*)");
    } else {
        select = Column(block.Inner, true);
    }
    QString text = QStringLiteral("select %1 from %2").arg(select, from);
    if (Chance(70))
        text += QStringLiteral(" where ") + Condition(block.Inner, depth + 1);
    return text;
}

QString TQueryGenerator::Comparison(const Scope &scope, int depth)
{
    const char *const operators[] = {"=", "<>", "<", ">", "<=", ">="};
    const QString op = QLatin1String(operators[Pick(6)]);
    int kind = Pick(10);
    // Kinds 6 to 9 need a sub-query. If none is granted, the kind is drawn again from the six
    // simple forms, so a comparison is always written.
    if (kind >= 6 && !TakeSubQuery(depth))
        kind = Pick(6);
    switch (kind) {
    case 0:
    case 1:
        return QStringLiteral("%1 %2 %3").arg(Column(scope), op).arg(Pick(7));
    case 2:
    case 3:
        return QStringLiteral("%1 %2 %3").arg(Column(scope), op, Column(scope));
    case 4:
        return QStringLiteral("%1 is %2null").arg(Column(scope),
                                                  Chance(50) ? QStringLiteral("not ") : QString());
    case 5:
        return Chance(50) ? QStringLiteral("%1 between 1 and %2").arg(Column(scope)).arg(2 + Pick(4))
                          : QStringLiteral("%1 in (1, 3, %2)").arg(Column(scope)).arg(4 + Pick(3));
    case 6:
    case 7:
        return QStringLiteral("%1exists (%2)")
            .arg(Chance(30) ? QStringLiteral("not ") : QString(), SubQuery(scope, depth, false));
    case 8:
        return QStringLiteral("%1 in (%2)").arg(Column(scope), SubQuery(scope, depth, false));
    default:
        return QStringLiteral("%1 %2 (%3)").arg(Column(scope), op, SubQuery(scope, depth, true));
    }
}

QString TQueryGenerator::Condition(const Scope &scope, int depth)
{
    const int shape = Pick(100);
    if (shape < 60)
        return Comparison(scope, depth);
    if (shape < 85)
        return Comparison(scope, depth) + QStringLiteral(" and ") + Comparison(scope, depth);
    return QStringLiteral("(%1 or %2)").arg(Comparison(scope, depth), Comparison(scope, depth));
}

// Writes one FROM item and appends its source, or the several sources of a nested join, to the
// block. One draw decides the kind, and a kind that is not possible falls through to the next
// test: a 5 with a budget of 1 becomes a derived table if a sub-query is granted, then perhaps a
// WITH item, and at last a plain table.
QString TQueryGenerator::FromItem(Scope &scope, Level &block, int depth, int &budget)
{
    auto taken = [&](const QString &ref) {
        return std::any_of(block.Sources.begin(), block.Sources.end(),
                           [&](const Source &s) { return s.Ref == ref; });
    };
    auto freeAlias = [&]() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString alias = QLatin1String(kSourceAliases[Pick(int(std::size(kSourceAliases)))]);
            if (!taken(alias))
                return alias;
        }
        return QStringLiteral("q%1").arg(++m_aliasCount);
    };
    const int kind = Pick(100);
    if (kind < 12 && budget >= 2) {
        // A nested join of its own: its ON clauses see its items only.
        const int items = 2 + Pick(std::min(budget, 3) - 1);
        // The caller's loop takes off one more. With a budget of 4 and a nested join of 3 items, 2
        // is left here, the loop makes it 1, and one further item follows: 4 in all.
        budget -= items - 1;
        return QLatin1Char('(') + FromTree(scope, block, depth, -items) + QLatin1Char(')');
    }
    if (kind < 27 && TakeSubQuery(depth)) {
        Block derived;
        derived.Named = true;
        // The empty scope keeps names of the surrounding statement out, as a derived table that is
        // not LATERAL cannot see its neighbours. Named is set before the call so that each output
        // has its own name to be referred to by.
        const QString text = Select(Scope(), depth + 1, derived);
        const QString alias = freeAlias();
        block.Sources.push_back({alias, derived.Outputs});
        return QStringLiteral("(%1) %2%3").arg(text, Chance(40) ? QStringLiteral("as ") : QString(),
                                              Name(alias));
    }
    if (kind < 37 && !m_with.empty()) {
        const Source &with = m_with[size_t(Pick(int(m_with.size())))];
        // The same WITH item may be read twice in a block, but its second use needs an alias, or
        // the two sources would share one Ref.
        if (!taken(with.Ref) && Chance(60)) {
            block.Sources.push_back(with);
            return Name(with.Ref);
        }
        const QString alias = freeAlias();
        block.Sources.push_back({alias, with.Columns});
        return Name(with.Ref) + QLatin1Char(' ') + Name(alias);
    }
    const TNameTable &table = kNameTables[Pick(3)];
    Source source{QLatin1String(table.Name), {}};
    for (const char *column : table.Columns)
        source.Columns << QLatin1String(column);
    QString text = Name(source.Ref);
    if (taken(source.Ref) || Chance(50)) {
        // The alias replaces the table name as Ref, because SQL hides the table's own name once it
        // has an alias.
        source.Ref = freeAlias();
        text += (Chance(40) ? QStringLiteral(" as ") : QStringLiteral(" ")) + Name(source.Ref);
    }
    block.Sources.push_back(source);
    return text;
}

// Writes a whole FROM list and fills block.Sources in the order of the text. The last level of
// scope must be the block itself, because it is swapped for the join chain when an ON clause is
// written.
QString TQueryGenerator::FromTree(Scope &scope, Level &block, int depth, int items)
{
    // A negative count: a nested join, with no comma inside.
    const bool nested = items < 0;
    int budget = std::abs(items);
    size_t chainStart = block.Sources.size();
    QString text = FromItem(scope, block, depth, budget);
    while (--budget > 0) {
        // Draws from 85 up mean a comma, so the shorter range of a nested join rules it out.
        const int kind = Pick(nested ? 85 : 100);
        QString join;
        bool on = true;
        if (kind < 10) {
            join = QStringLiteral("cross join");
            on = false;
        } else if (kind < 35) {
            join = Chance(50) ? QStringLiteral("inner join") : QStringLiteral("join");
        } else if (kind < 55) {
            join = Chance(50) ? QStringLiteral("left join") : QStringLiteral("left outer join");
        } else if (kind < 70) {
            join = QStringLiteral("right join");
        } else if (kind < 85 && m_profile.FullJoin) {
            join = QStringLiteral("full join");
        } else if (kind < 85) {
            join = QStringLiteral("inner join");
        } else {
            join = QStringLiteral(",");
            on = false;
            // JOIN binds tighter than a comma, so a new chain starts here. In "n1, n2 x join n3 y
            // on ..." the ON clause sees x and y, but not n1.
            chainStart = block.Sources.size();
        }
        const size_t itemStart = block.Sources.size();
        const QString item = FromItem(scope, block, depth, budget);
        text += join == QLatin1String(",") ? QStringLiteral(", ") + item
                                           : QLatin1Char(' ') + join + QLatin1Char(' ') + item;
        if (!on)
            continue;
        // The ON clause sees its join chain and the levels around the block. Mostly it joins
        // the new item to the chain before it (a FULL JOIN only so: the servers refuse others).
        Level chain, before, added;
        chain.Sources.assign(block.Sources.begin() + long(chainStart), block.Sources.end());
        before.Sources.assign(block.Sources.begin() + long(chainStart),
                              block.Sources.begin() + long(itemStart));
        added.Sources.assign(block.Sources.begin() + long(itemStart), block.Sources.end());
        Scope onScope = scope;
        onScope.Levels.back() = &chain;
        const bool full = join == QLatin1String("full join");
        // Where the ON clause sees the items after it too, a bare name might be theirs as well.
        const bool qualifyAll = m_qualifyAll;
        // Column reads this member, so it also holds for sub-queries inside the ON clause. It is
        // put back after the clause, which lets a nested join inside this FROM keep its caller's
        // setting.
        m_qualifyAll = m_qualifyAll || m_profile.OnSeesWholeFrom;
        QString condition;
        if (full || Chance(80)) {
            // Qualified where the chain has the name twice: a bare name is the chain's.
            Scope left = onScope, right = onScope;
            left.Levels.back() = &before;
            right.Levels.back() = &added;
            QString l, r;
            const QString lt = Column(left, true, &l), rt = Column(right, true, &r);
            // Each side was drawn seeing only its own half, so a bare name may still be double in
            // the whole chain. With n1 before and n2 added, a bare a is held twice and becomes
            // n1.a, while c is held once and stays bare.
            const auto written = [&](const QString &text, const QString &resolved) {
                const QString column = resolved.section(QLatin1Char('.'), 1);
                int holders = 0;
                for (const Source &s : chain.Sources)
                    holders += s.Columns.contains(column) ? 1 : 0;
                return (holders == 1 && !m_qualifyAll) || text.contains(QLatin1Char('.'))
                           ? text
                           : Name(resolved.section(QLatin1Char('.'), 0, 0)) + QLatin1Char('.')
                                 + text;
            };
            condition = written(lt, l) + QStringLiteral(" = ") + written(rt, r);
        } else {
            condition = QStringLiteral("%1 = %2").arg(Column(onScope, true), Column(onScope, true));
        }
        if (!full && Chance(30))
            condition += QStringLiteral(" and ") + Comparison(onScope, depth);
        m_qualifyAll = qualifyAll;
        text += QStringLiteral(" on ") + condition;
    }
    return text;
}

// Writes one SELECT block and fills block for the caller. A columns value above 0 asks for exactly
// that many outputs, which set operations need, and so rules out stars and grouping. A value of 0
// leaves the shape open. The caller sets Named beforehand.
QString TQueryGenerator::Select(const Scope &outer, int depth, Block &block, int columns)
{
    block.Inner = outer;
    block.Inner.Levels.push_back(&block.From);
    const int items = 1 + Pick(depth == 0 ? 5 : 2);
    const QString from = FromTree(block.Inner, block.From, depth, items);
    QStringList select;
    std::set<QString> used;
    auto alias = [&](bool always) {
        if (!always && !Chance(35))
            return QString();
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString name = QLatin1String(kColumnAliases[Pick(int(std::size(kColumnAliases)))]);
            // Only a Named block insists on unused aliases. Elsewhere two outputs may share a
            // name, and OrderBy checks for that before it orders by one.
            if (!block.Named || !used.count(name))
                return name;
        }
        return QStringLiteral("k%1").arg(++m_aliasCount);
    };
    auto add = [&](const QString &text, const QString &name, bool aliased,
                   const QString &column = QString(), const QString &source = QString()) {
        select << (aliased ? text + QStringLiteral(" as ") + Name(name) : text);
        block.Outputs << name;
        block.OutputColumns << column;
        block.OutputSources << source;
        block.Aliased.push_back(aliased);
        used.insert(name);
    };
    auto addColumn = [&](bool named) {
        QString source;
        const QString text = Column(block.Inner, true, &source);
        QString own = text.section(QLatin1Char('.'), -1);
        own.remove(m_profile.Quote);
        // An alias is forced only where the column's own name is already taken in a Named block.
        // Otherwise it is optional, and an empty answer means the column keeps its own name.
        const QString name = alias(named && used.count(own));
        if (name.isEmpty())
            add(text, own, false, text, source);
        else
            add(text, name, true, text, source);
    };
    // The columns of a source a star brings to the output.
    auto addStarColumns = [&](const Source &s) {
        // One star is a single entry in the select list but several outputs, so positions in ORDER
        // BY count the recorded outputs and not the entries of select.
        for (const QString &c : s.Columns) {
            block.Outputs << c;
            block.OutputColumns << Name(s.Ref) + QLatin1Char('.') + Name(c);
            block.OutputSources << s.Ref + QLatin1Char('.') + c;
            block.Aliased.push_back(false);
        }
    };
    const int count = columns > 0 ? columns : 1 + Pick(4);
    block.Grouped = columns == 0 && Chance(25);
    std::vector<QString> keys;
    if (block.Grouped) {
        const int keyCount = 1 + Pick(2);
        for (int i = 0; i < keyCount; ++i) {
            addColumn(block.Named);
            // Cuts the alias off again, leaving the expression that GROUP BY and HAVING repeat.
            keys.push_back(select.back().section(QStringLiteral(" as "), 0, 0));
        }
        const char *const aggregates[] = {"max", "min", "sum", "count"};
        // The bound is drawn anew on each pass: the first always runs, the second in half the
        // cases, and a third never does, since 2 is not below 1 or 2. Make uses the same loop
        // form.
        for (int i = 0; i < 1 + Pick(2); ++i)
            add(Chance(20) ? QStringLiteral("count(*)")
                           : QStringLiteral("%1(%2)").arg(QLatin1String(aggregates[Pick(4)]),
                                                          Column(block.Inner, true)),
                alias(true), true);
    } else {
        for (int i = 0; i < count; ++i) {
            const int kind = Pick(100);
            // Stars are kept out of Named blocks, where they could bring the same column name
            // twice.
            if (kind < 8 && i == 0 && columns == 0 && !block.Named) {
                select << QStringLiteral("*");
                for (const Source &s : block.From.Sources)
                    addStarColumns(s);
            } else if (kind < 16 && columns == 0 && !block.Named) {
                const Source &s = block.From.Sources[size_t(Pick(int(block.From.Sources.size())))];
                select << Name(s.Ref) + QStringLiteral(".*");
                addStarColumns(s);
            } else if (kind < 60) {
                addColumn(block.Named);
            } else if (kind < 85) {
                const QString c = Column(block.Inner, true);
                const QString forms[] = {c + QStringLiteral(" + 1"),
                                         QStringLiteral("coalesce(%1, 0)").arg(c),
                                         QStringLiteral("case when %1 > 2 then %1 else 0 end").arg(c)};
                add(forms[Pick(3)], alias(true), true);
            } else if (TakeSubQuery(depth)) {
                add(QLatin1Char('(') + SubQuery(block.Inner, depth, true) + QLatin1Char(')'),
                    alias(true), true);
            } else {
                add(QString::number(Pick(5)), alias(true), true);
            }
        }
        block.Distinct = Chance(10);
    }
    QString text = QStringLiteral("select %1%2 from %3")
                       .arg(block.Distinct ? QStringLiteral("distinct ") : QString(),
                            select.join(QStringLiteral(", ")), from);
    if (Chance(55))
        text += QStringLiteral(" where ") + Condition(block.Inner, depth);
    if (block.Grouped) {
        QStringList groupBy;
        for (size_t i = 0; i < keys.size(); ++i) {
            const int form = Pick(100);
            // The keys were added before the aggregates and no star is present, so key i is output
            // i and its position is i + 1.
            if (form < 20)
                groupBy << QString::number(i + 1);
            else if (form < 35 && block.Outputs[int(i)] != keys[i].section('.', -1))
                groupBy << Name(block.Outputs[int(i)]);
            else
                groupBy << keys[i];
        }
        // A sub-query as one more grouping term: one value, so the same groups.
        if (Chance(10) && TakeSubQuery(depth))
            groupBy.insert(Pick(int(groupBy.size()) + 1),
                           QLatin1Char('(') + SubQuery(Scope(), depth, true) + QLatin1Char(')'));
        text += QStringLiteral(" group by ") + groupBy.join(QStringLiteral(", "));
        if (Chance(40)) {
            const int form = Pick(100);
            // The last output of a grouped block is always an aggregate with an alias, so this
            // compares an aggregate by its name.
            if (form < 30 && m_profile.AliasInHaving)
                text += QStringLiteral(" having %1 > 1").arg(Name(block.Outputs.back()));
            else if (form < 45)
                text += QStringLiteral(" having %1 <> 2").arg(keys[size_t(Pick(int(keys.size())))]);
            else if (form < 65)
                text += QStringLiteral(" having count(*) > 1");
            else if (form < 85 || !TakeSubQuery(depth))
                text += QStringLiteral(" having max(%1) >= %2").arg(Column(block.Inner, true)).arg(Pick(5));
            else
                text += QStringLiteral(" having count(*) >= (%1)")
                            .arg(SubQuery(Scope(), depth, true));   // none but grouped columns
        }
    }
    return text;
}

// Writes the ORDER BY of the outermost statement, or nothing when no key was found. Sets total
// when the keys cover every output, so that rows which tie are alike in all columns and their
// order cannot show. The caller allows input columns only for a plain select, since DISTINCT,
// grouping and set operations restrict the order to what they return.
QString TQueryGenerator::OrderBy(const Block &block, bool inputsAllowed, bool &total)
{
    const int outputs = int(block.Outputs.size());
    std::set<int> usedOutputs;
    std::set<QString> usedInputs;
    QStringList keys;
    auto uniqueName = [&](int p) {
        const QString &name = block.Outputs[p];
        return !name.isEmpty() && block.Outputs.count(name) == 1
               && (!m_profile.OrderByAliasesOnly || block.Aliased[size_t(p)]);
    };
    auto direction = [&]() {
        const int d = Pick(3);
        return d == 0 ? QString() : d == 1 ? QStringLiteral(" asc") : QStringLiteral(" desc");
    };
    // The same column twice in the select list is one sort key: ordered by one of them, the
    // other is not ordered again (unless asked for).
    std::set<QString> usedSources;
    auto sameKey = [&](int p) {
        return !m_profile.DuplicateSortKeys && !block.OutputSources[p].isEmpty()
               && usedSources.count(block.OutputSources[p]);
    };
    auto take = [&](int p) {
        usedOutputs.insert(p);
        if (!block.OutputSources[p].isEmpty())
            usedSources.insert(block.OutputSources[p]);
    };
    const int count = 1 + Pick(2);
    for (int i = 0; i < count; ++i) {
        const int p = Pick(outputs);
        const int form = Pick(100);
        if (form < 65 && !usedOutputs.count(p) && !sameKey(p)) {
            take(p);
            const QString &written = block.OutputColumns[p];
            // In ORDER BY a bare name means an output column first, so the column as written is
            // used only if it is qualified or its output name is unique. Failing that, the
            // position is written, which is never ambiguous.
            const bool bare = !written.contains(QLatin1Char('.'));
            if (form < 10 && uniqueName(p) && block.Aliased[size_t(p)] && m_profile.AliasInHaving)
                keys << Name(block.Outputs[p]) + QStringLiteral(" + 0") + direction();
            else if (form < 50 && uniqueName(p))
                keys << Name(block.Outputs[p]) + direction();
            else if (form >= 25 && !written.isEmpty() && (!bare || uniqueName(p)))
                keys << written + direction();
            else
                keys << QString::number(p + 1) + direction();
        } else if (inputsAllowed && form >= 65) {
            QString source;
            const QString column = Column(block.Inner, true, &source);
            // A skipped pick still uses up its turn, so fewer keys than count may come out, or
            // none.
            if (block.OutputSources.contains(source) || usedInputs.count(source))
                continue;
            // A bare name of an output column is that output column on the servers.
            QString bare = column;
            bare.remove(m_profile.Quote);
            if (!m_profile.DuplicateSortKeys && !column.contains(QLatin1Char('.'))
                && block.Outputs.contains(bare))
                continue;
            usedInputs.insert(source);
            if (form < 80)
                keys << column + direction();
            else if (form < 90 || !TakeSubQuery(0))
                keys << column + QStringLiteral(" * 2") + direction();
            else
                keys << QStringLiteral("(select count(*) from %1 where %1.%2 <= %3)")
                                .arg(Name(QStringLiteral("n3")), Name(QStringLiteral("a")), column)
                            + direction();
        }
    }
    // Then every output column not ordered yet, so that the order is total.
    total = Chance(80);
    // Outputs drawn from an already ordered source are passed over where the profile wants no
    // duplicate keys. They hold the same value, so the order stays total without them.
    if (total)
        for (int p = 0; p < outputs; ++p)
            if (!usedOutputs.count(p) && !sameKey(p)) {
                take(p);
                keys << QString::number(p + 1);
            }
    if (keys.isEmpty())
        return QString();
    return QStringLiteral(" order by ") + keys.join(QStringLiteral(", "));
}

// Without INTERSECT and EXCEPT the draw stops at 59, which leaves the two unions equally likely.
// With them the shares are 30, 30, 20 and 20.
QString TQueryGenerator::SetOperator()
{
    const int kind = Pick(m_profile.IntersectExcept ? 100 : 60);
    return kind < 30 ? QStringLiteral(" union ")
           : kind < 60 ? QStringLiteral(" union all ")
           : kind < 80 ? QStringLiteral(" intersect ")
                       : QStringLiteral(" except ");
}

// Builds statement number of a seed. Everything kept per statement is reset first, so a statement
// can be made again alone, without those before it.
TGeneratedQuery TQueryGenerator::Make(std::uint64_t seed, int number)
{
    // Each statement has its own starting value: seed 1 and number 2 give 1000005. Two seeds
    // cannot meet as long as the numbers stay from 0 to 1000002.
    m_random.seed(seed * 1000003u + std::uint64_t(number));
    m_aliasCount = 0;
    m_subQueries = Pick(4);
    m_with.clear();
    m_quoted.clear();
    TGeneratedQuery query;
    QString with;
    if (m_profile.With && Chance(12)) {
        QStringList items;
        for (int i = 0; i < 1 + Pick(2); ++i) {
            Block item;
            item.Named = true;
            const QString text = Select(Scope(), 1, item);
            const QString name = QStringLiteral("w%1").arg(i + 1);
            items << QStringLiteral("%1 as (%2)").arg(name, text);
            // Added only after its own text is made, so the second item can read from the first,
            // but no item reads from itself.
            m_with.push_back({name, item.Outputs});
        }
        with = QStringLiteral("with ") + items.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }
    Block first;
    QString text;
    bool total = false;
    if (Chance(15)) {
        first.Named = true;
        const int columns = 1 + Pick(3);
        // The first member supplies the column names of the whole result, so its block is the one
        // handed to OrderBy. The other members must only match its number of columns.
        text = Select(Scope(), 0, first, columns);
        for (int i = 0; i < 1 + Pick(2); ++i) {
            Block member;
            member.Named = true;
            text += SetOperator() + Select(Scope(), 0, member, columns);
        }
        if (Chance(60)) {
            // A union is ordered by its output columns: their positions or names.
            for (QString &column : first.OutputColumns)
                column.clear();
            text += OrderBy(first, false, total);
        }
    } else {
        text = Select(Scope(), 0, first);
        if (Chance(50))
            text += OrderBy(first, !first.Distinct && !first.Grouped, total);
    }
    // A limit is safe to compare only under a total order. With a partial one the servers could
    // choose different rows among those that tie.
    if (total && Chance(35))
        text += Chance(50) ? QStringLiteral(" limit %1").arg(1 + Pick(4))
                           : QStringLiteral(" limit %1 offset %2").arg(1 + Pick(4)).arg(Pick(3));
    query.Sql = with + text;
    // An ORDER BY that is not total counts as unordered, as rows that tie may come back in any
    // order.
    query.Ordered = total;
    return query;
}

} // namespace qbtest
