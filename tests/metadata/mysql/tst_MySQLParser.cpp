// The reference parser's lexer and parser: tokens as the server cuts them, and the tables and
// routines that view, routine, trigger and event texts refer to.

#include "metadata/mysql/parser/MySQLLexer.h"
#include "metadata/mysql/parser/MySQLParser.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace Meta;

namespace {

/// "code:text" of every token up to and including the end of input, then the code after it.
QStringList Lex(const QString &text, const QString &mode = QStringLiteral("ANSI"))
{
    TMyLexer lexer;
    lexer.SetSqlMode(mode);
    lexer.SetText(text);
    QStringList out;
    // Bounds the loop at 1000 tokens, so a lexer that never reaches the end yields a list that
    // fails the comparison instead of hanging the test.
    for (int guard = 0; guard < 1000; ++guard) {
        const int code = lexer.NextToken();
        out << QStringLiteral("%1:%2").arg(code).arg(lexer.TokenText());
        if (code == mtEndOfInput || code == mtEnd)
            break;
    }
    // Calls once more past the end. The expected lists want 0 here, so the end of input is
    // reported once as 258 and after that as 0.
    out << QString::number(lexer.NextToken());
    return out;
}

int Kw(const char *word)
{
    return MyKeywordCode(QByteArray(word));
}

/// "kind:db.name" of every reference (db. only when qualified) in text order, then the
/// error text.
std::string Refs(const QString &text, bool lower = false)
{
    const TSqlParserCtx ctx = ParseMySQLReferences(text, lower);
    QStringList out;
    // Kinds are printed as their numbers. In the expected texts 1 is a table or view, 2 a called
    // function, 3 a procedure, called or created, and 4 a function being created.
    for (const TSqlReference &r : ctx.References)
        out << QStringLiteral("%1:%2%3").arg(r.Kind).arg(
                   r.DbName.isEmpty() ? QString() : r.DbName + u'.', r.Name);
    // Sorts the entries as plain strings, so expected texts list them by kind and then by name,
    // whatever their place in the SQL. A qualified name sorts by its database: "1:db2.t2" stands
    // before "1:t1".
    out.sort();
    // Appended after the sort, so that the error is the last part, as in "1:t1 Syntax error".
    if (!ctx.ErrorText.isEmpty())
        out << ctx.ErrorText;
    return out.join(u' ').toStdString();
}

} // namespace

TEST(MySQLLexer, CutsTextAsTheServerDoes)
{
    struct Case
    {
        // The same text can give other codes by mode: || is 623, but 621 under PIPES_AS_CONCAT.
        const char *mode;
        const char *in;
        QStringList out;
    };
    const auto k = [](const char *w, const char *text) {
        return QStringLiteral("%1:%2").arg(Kw(w)).arg(QString::fromUtf8(text));
    };
    // Integer codes follow the value: 2147483647, the largest signed 32-bit number, is 609 and one
    // more is 534; 18446744073709551615, the largest unsigned 64-bit number, is 786 and a longer
    // one is 365, the code of 1.5. X'ABC' has an odd count of hex digits and gets 259, like the
    // unclosed string. Two minus signs open a comment only with white space behind them, so --x is
    // two minus tokens and a name. The semicolon that ends a text yields no token.
    const Case cases[] = {
        {"ANSI", "select a.b from t",
         {k("SELECT", "select"), "473:a", "46:.", "473:b", k("FROM", "from"), "473:t",
          "258:", "0"}},
        // double quotes: a name under ANSI_QUOTES, a string without
        {"ANSI", "\"a b\"", {"475:\"a b\"", "258:", "0"}},
        {"", "\"a b\"", {"765:\"a b\"", "258:", "0"}},
        // numbers by size and form
        {"", "12345678901", {"534:12345678901", "258:", "0"}},
        {"", "2147483647 2147483648", {"609:2147483647", "534:2147483648", "258:", "0"}},
        {"", "0x1F 1e5 1.5 1.5e-3", {"466:0x1F", "428:1e5", "365:1.5", "428:1.5e-3", "258:",
                                      "0"}},
        {"", "18446744073709551615 184467440737095516150",
         {"786:18446744073709551615", "365:184467440737095516150", "258:", "0"}},
        {"", "X'ABC' x'0a'", {"259:X'ABC'", "466:x'0a'", "258:", "0"}},
        // introducers, national strings, escapes
        {"", "_utf8'x' _utf8mb4'y'", {"791:_utf8", "765:'x'", "791:_utf8mb4", "765:'y'",
                                        "258:", "0"}},
        {"", "N'abc' 'it''s' 'a\\'b' '\\\\'", {"594:N'abc'", "765:'it''s'", "765:'a\\'b'",
                                                 "765:'\\\\'", "258:", "0"}},
        {"NO_BACKSLASH_ESCAPES", "'a\\' b", {"765:'a\\'", "473:b", "258:", "0"}},
        {"", "'abc", {"259:'abc", "258:", "0"}},
        // comments
        {"", "-- c\nx", {"473:x", "258:", "0"}},
        {"", "--x", {"45:-", "45:-", "473:x", "258:", "0"}},
        {"", "a /*!40101 b */ c", {"473:a", "473:c", "258:", "0"}},
        {"", "a /*! b */ c", {"473:a", "473:b", "473:c", "258:", "0"}},
        {"", "a /* open", {"473:a", "258:", "0"}},
        {"", "# c\nx # d", {"473:x", "258:", "0"}},
        // variables and operators
        {"", "@v := @@global.x", {"64:@", "515:v", "712::=", "64:@", "64:@",
                                  k("GLOBAL", "global"), "46:.", "473:x", "258:", "0"}},
        {"", "a<=>b<>c||d", {"473:a", "406:<=>", "473:b", "597:<>", "473:c", "623:||",
                             "473:d", "258:", "0"}},
        {"PIPES_AS_CONCAT", "a||b", {"473:a", "621:||", "473:b", "258:", "0"}},
        {"HIGH_NOT_PRECEDENCE", "not a", {"602:not", "473:a", "258:", "0"}},
        {"", "not a", {"603:not", "473:a", "258:", "0"}},
        {"", "select 1;", {k("SELECT", "select"), "609:1", "258:", "0"}},
        // UTF-8 names are one identifier; `x``y` one quoted name
        {"", "café `x``y` ö.a", {"475:café", "475:`x``y`", "475:ö", "46:.", "473:a", "258:",
                                  "0"}},
        // a word before "(" is looked up as a function first
        {"", "count(x)", {"443:count", "40:(", "473:x", "41:)", "258:", "0"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Lex(QString::fromUtf8(c.in), QString::fromLatin1(c.mode)).join(u' ').toStdString(),
                  c.out.join(u' ').toStdString())
            << c.mode << ": " << c.in;
    }
}

TEST(MySQLLexer, KeywordTablesAndCaseMapping)
{
    EXPECT_EQ(Kw("CHARACTER"), Kw("CHAR"));
    EXPECT_EQ(Kw("INTEGER"), Kw("INT"));
    EXPECT_NE(Kw("SELECT"), Kw("FROM"));
    // The keyword table holds the code of the default precedence. The lexer gives 602 for the same
    // word under HIGH_NOT_PRECEDENCE, as the cases above show.
    EXPECT_EQ(Kw("NOT"), 603);
    EXPECT_EQ(Kw("NOSUCHWORD"), 0);
    EXPECT_TRUE(IsCharsetName(QStringLiteral("LATIN1")));
    EXPECT_TRUE(IsCharsetName(QStringLiteral("utf8mb4")));
    EXPECT_FALSE(IsCharsetName(QStringLiteral("klingon")));
    TCharset cs;
    // ß becomes two letters, so eight characters go in and nine come out; mapping one character to
    // one would fail here.
    EXPECT_EQ(cs.UpperCase("straße ö"), QStringLiteral("STRASSE Ö").toUtf8());
    EXPECT_EQ(cs.LowerCase("ÄB"), QStringLiteral("äb").toUtf8());
    EXPECT_TRUE(cs.IsXDigit('f') && !cs.IsXDigit('g') && cs.IsUpper('G'));
    // 0xC3 is the first UTF-8 byte of letters such as é (C3 A9). Counting it as a letter lets a
    // scan by bytes keep a name like café in one piece.
    EXPECT_TRUE(cs.IsAlpha(0xC3));
}

TEST(MySQLParser, FindsTablesAndRoutinesInBodies)
{
    struct Case
    {
        const char *in;
        const char *out;
    };
    // A table used twice is listed once, but the same name in another database counts separately:
    // t1, t1 a, db2.t1 and db3.t1 give three entries. Aliases are seen through: deleting a, b from
    // t1 as a join t2 as b gives t1 and t2. A created view is listed beside the tables it reads. A
    // text that breaks off still gives the tables before the break, followed by the error.
    const Case cases[] = {
        {"select * from t1 join db2.t2 on t1.a = t2.a", "1:db2.t2 1:t1"},
        {"select * from t1, t1 a, db2.t1, db3.t1", "1:db2.t1 1:db3.t1 1:t1"},
        {"select * from `a``b`", "1:a`b"},
        {"select MyFunc(1) from MyTable", "1:MyTable 2:myfunc"},
        {"select a from t1 where b = (select", "1:t1 Syntax error"},
        // how the server writes a view: parenthesised joins, introducers, qualified names
        {"CREATE ALGORITHM=UNDEFINED DEFINER=`root`@`localhost` SQL SECURITY DEFINER VIEW "
         "`v` AS select `t1`.`a` AS `a`,_utf8mb4'x' AS `x` from ((`db`.`t1` join `t2` "
         "on(`t1`.`a` = `t2`.`a`)) left join `t3` on(`t3`.`b` = `t2`.`b`))",
         "1:db.t1 1:t2 1:t3 1:v"},
        // CTE names are no tables; a recursive CTE refers to itself
        {"with recursive c(n) as (select 1 union all select n + 1 from c where n < 5) "
         "select * from c join t on t.id = c.n", "1:t"},
        {"with a as (select * from t1), b as (select * from a) select * from b, t2",
         "1:t1 1:t2"},
        // window functions and newer words
        {"select row_number() over (partition by a order by b rows between unbounded "
         "preceding and current row), sum(c) over w from t window w as (order by a)",
         "1:t"},
        {"select lag(x, 1) over (order by y) as p, f(x) over () from t", "1:t 2:f"},
        // subqueries everywhere
        {"select (select max(a) from t2), exists(select 1 from t3) from t1 where a in "
         "(select b from t4) and c > any (select d from t5)", "1:t1 1:t2 1:t3 1:t4 1:t5"},
        {"select * from (select a from t1) as d join lateral (select 1) l", "1:t1"},
        {"((select a from t1) union (select a from t2)) order by 1", "1:t1 1:t2"},
        {"select * from ((select a from t1) union (select a from t2)) d", "1:t1 1:t2"},
        // DML, also multi-table
        {"update t1 join db.t2 on t1.a = t2.a set t1.b = f(t2.b) where t1.c = 1",
         "1:db.t2 1:t1 2:f"},
        {"delete a, b from t1 as a join t2 as b on a.x = b.x", "1:t1 1:t2"},
        {"delete from t1 using t1 join t2 where t1.a = t2.a", "1:t1 1:t2"},
        {"insert into t1 (a, b) select x, y from t2 on duplicate key update b = values(b)",
         "1:t1 1:t2"},
        {"replace into db.t1 set a = g(1)", "1:db.t1 2:g"},
        {"call db.p(1, @x)", "3:db.p"},
        {"call P2", "3:p2"},
        {"set @a = (select count(*) from t), @@session.sql_mode = 'ANSI'", "1:t"},
        // built-ins with their own syntax are no routines
        {"select cast(a as decimal(10,2)), convert(b using utf8mb4), trim(leading 'x' from "
         "c), extract(year from d), group_concat(e order by e separator ','), position('a' "
         "in f), date_add(g, interval 1 day), json_value(h, '$.a'), char(65) from t",
         "1:t"},
        {"select a from t where b like 'x%' escape '!' and c between 1 and 2 and d is not "
         "null and e not in (1, 2) and f sounds like 'x' and g regexp '^a' collate "
         "utf8mb4_bin", "1:t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Refs(QString::fromUtf8(c.in)), c.out) << c.in;
}

// Covers four kinds of stored program and shows which of them list themselves: the procedure as
// kind 3 and the function as kind 4, while the trigger and event names are left out.
TEST(MySQLParser, ReadsCompoundBodies)
{
    // Two traps sit in this text: the COMMENT string holds a doubled quote and a comment sign, and
    // the line comment holds a lone quote. A lexer that misread either would swallow statements
    // behind it and lose names from the result.
    const char *procedure = R"sql(
CREATE DEFINER=`u`@`%` PROCEDURE `shop`.`p`(IN a INT, OUT b VARCHAR(10) CHARSET utf8mb4,
                                         INOUT c DECIMAL(10,2), d DATETIME(6))
    MODIFIES SQL DATA
    SQL SECURITY INVOKER
    COMMENT 'it''s -- here'
lbl: BEGIN
  DECLARE done INT DEFAULT FALSE;
  DECLARE x, y BIGINT UNSIGNED;
  DECLARE no_rows CONDITION FOR SQLSTATE '02000';
  DECLARE cur CURSOR FOR SELECT id FROM orders WHERE total > f_min();
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET done = TRUE;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, 1062 BEGIN ROLLBACK; RESIGNAL; END;
  -- a line comment with 'quote
  OPEN cur;
  read_loop: LOOP
    FETCH cur INTO x;
    IF done THEN LEAVE read_loop; ELSEIF x > 10 THEN ITERATE read_loop;
    ELSE INSERT INTO log (v) VALUES (x); END IF;
  END LOOP read_loop;
  CLOSE cur;
  CASE a WHEN 1 THEN CALL other.q(); WHEN 2 THEN SET b = 'two'; ELSE BEGIN END; END CASE;
  WHILE c > 0 DO SET c = c - 1; END WHILE;
  REPEAT SET a = a + 1; UNTIL a > 5 END REPEAT;
  SELECT count(*) INTO y FROM items i JOIN `order` o ON o.id = i.oid;
  IF y = 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'none', MYSQL_ERRNO = 1001; END IF;
  START TRANSACTION; COMMIT;
END lbl)sql";
    // Labels, variables, the cursor and the condition leave no entry. orders and f_min come from
    // the cursor's query, so declarations are searched as well as statements. order is a reserved
    // word and counts as a table because it is quoted.
    EXPECT_EQ(Refs(QString::fromUtf8(procedure)),
              "1:items 1:log 1:order 1:orders 2:f_min 3:other.q 3:shop.p");

    const char *function = "CREATE FUNCTION f(x INT) RETURNS decimal(10,2) DETERMINISTIC "
                           "RETURN (SELECT SUM(v) FROM t WHERE k = x) * g(x)";
    EXPECT_EQ(Refs(QString::fromUtf8(function)), "1:t 2:g 4:f");

    const char *trigger = "CREATE TRIGGER `trg` BEFORE INSERT ON `t1` FOR EACH ROW "
                          "BEGIN SET NEW.a = f(NEW.b); INSERT INTO audit VALUES (NEW.id); END";
    // NEW.a, NEW.b and NEW.id look like qualified names but give no table. t1 comes from the
    // header, audit from the body.
    EXPECT_EQ(Refs(QString::fromUtf8(trigger)), "1:audit 1:t1 2:f");

    const char *event = "CREATE DEFINER=`u`@`%` EVENT `e` ON SCHEDULE EVERY '1:30' "
                        "HOUR_MINUTE STARTS '2030-01-01 00:00:00' + INTERVAL 1 HOUR ENDS "
                        "'2031-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE COMMENT 'c' DO "
                        "DELETE FROM t WHERE d < now()";
    EXPECT_EQ(Refs(QString::fromUtf8(event)), "1:t");
}

TEST(MySQLParser, NormalisesNames)
{
    // routines always lower-case; tables and databases only when asked
    EXPECT_EQ(Refs(QStringLiteral("select Db.F(1) from Db.MyTable")),
              "1:Db.MyTable 2:Db.f");
    EXPECT_EQ(Refs(QStringLiteral("select Db.F(1) from Db.MyTable"), true),
              "1:db.mytable 2:db.f");
    // Double quotes enclose a name here, as under ANSI_QUOTES, and a doubled quote inside stands
    // for one. A name in backticks may hold a space and letters outside ASCII.
    EXPECT_EQ(Refs(QStringLiteral("select * from \"a\"\"b\", `ö x`")), "1:a\"b 1:ö x");

    // Calls AddReference directly to show when two entries are the same. Four calls leave three
    // entries: quotes are removed before comparing, so the second t repeats the first, while t in
    // database d is another one.
    TSqlParserCtx ctx;
    ctx.AddReference(QStringLiteral("`t`"), QString(), srkTable, false);
    ctx.AddReference(QStringLiteral("t"), QString(), srkTable, false);
    ctx.AddReference(QStringLiteral("t"), QStringLiteral("d"), srkTable, false);
    ctx.AddReference(QStringLiteral("`open"), QString(), srkTable, false);
    ASSERT_EQ(ctx.Count(), 3);
    // Added last but standing first, so the list's order must not be taken for the order of the
    // calls. The unclosed quote has been removed from the name.
    EXPECT_EQ(ctx.References[0].Name, QStringLiteral("open"));
}

TEST(MySQLParser, ReportsTheFailingToken)
{
    const QString text = QStringLiteral("select a from t1 where from t2");
    const TSqlParserCtx ctx = ParseMySQLReferences(text, false);
    EXPECT_EQ(ctx.ErrorText, QStringLiteral("Syntax error"));
    // Positions count from 1: the failing from starts at index 23, so ErrorPos is 24. The search
    // uses "from t2" because from alone would find the first one at index 9.
    EXPECT_EQ(ctx.ErrorPos, text.indexOf(QStringLiteral("from t2")) + 1);
    EXPECT_EQ(ctx.ErrorLength, 4);
    // t1 stands before the error and is kept; t2 stands behind it and is not collected.
    ASSERT_EQ(ctx.Count(), 1);
    EXPECT_EQ(ctx.References[0].Name, QStringLiteral("t1"));
    EXPECT_TRUE(ParseMySQLReferences(QStringLiteral("select 1"), false).ErrorText.isEmpty());
    EXPECT_FALSE(ParseMySQLReferences(QStringLiteral("select 'open"), false)
                     .ErrorText.isEmpty());
}

// The cut and mutated texts pass by returning at all, so their results are ignored. Only the two
// nesting checks at the end look at a result.
TEST(MySQLParser, CutMutatedAndDeepTextsNeverHangOrCrash)
{
    const QString base = QStringLiteral(
        "CREATE PROCEDURE p(IN a INT) BEGIN DECLARE c CURSOR FOR SELECT x FROM (t1 JOIN t2 "
        "ON (t1.a = t2.a)) WHERE y IN (SELECT z FROM t3) AND f(a) > 0; IF a THEN CALL q(); "
        "END IF; WITH w AS (SELECT 1) SELECT * FROM w; END");
    // A fixed seed, and a generator whose sequence the C++ standard lays down, give the same
    // numbers in each run, so a failing text can be reproduced.
    std::mt19937 random(7);
    const QString alphabet = QStringLiteral("()`'\";,. abcSELECTFROMBEGINEND@-/*!#\\\n");
    // Counts up to and including the size, so that the empty text and the whole one are parsed
    // too.
    for (int i = 0; i <= base.size(); ++i)
        ParseMySQLReferences(base.left(i), false);
    for (int round = 0; round < 3000; ++round) {
        QString text = base;
        for (int n = 0; n < 3; ++n) {
            const int at = int(random() % uint(text.size()));
            text[at] = alphabet.at(int(random() % uint(alphabet.size())));
        }
        ParseMySQLReferences(text, false);
    }
    // nesting deeper than the limit is a syntax error, not a stack overflow
    const QString deep = QStringLiteral("select ") + QString(100000, u'(') + u'1'
                         + QString(100000, u')');
    EXPECT_FALSE(ParseMySQLReferences(deep, false).ErrorText.isEmpty());
    const QString fine = QStringLiteral("select ") + QString(50, u'(') + u'1'
                         + QString(50, u')') + QStringLiteral(" from t");
    // Fifty levels stay within the limit, and the table behind the brackets is still found.
    EXPECT_EQ(Refs(fine), "1:t");
}
