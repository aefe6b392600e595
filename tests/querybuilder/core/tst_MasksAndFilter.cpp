// Masks, the small text and type routines, and the metadata filter (client side and the SQL
// condition it hands to catalog queries).

#include "QbTestSupport.h"

#include "querybuilder/core/ztMetadataFilter.h"
#include "querybuilder/core/ztQBMasks.h"
#include "querybuilder/core/ztQBUtils.h"

#include "core/system/CoreExceptions.h"

#include <QVariantList>

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

TEST(QbMasks, MatchTable)
{
    struct Case
    {
        const char *mask;
        const char *text;
        bool caseSensitive;
        bool matches;
    };
    // Brackets and double quotes make a wildcard literal. Some rows need a matcher that tries
    // again: in "aab" the first "a" does not lead to "ab", and in "abcbc" the first "c" is not at
    // the end of the text. "xxbxxaxx" fails because the "b" after the "a" is missing.
    const Case cases[] = {
        {"%", "", true, true},          {"%", "anything", true, true},
        {"", "", true, true},           {"", "a", true, false},
        {"x_z", "xyz", true, true},     {"x_z", "xz", true, false},
        {"x_z", "xyzz", true, false},   {"x%", "x", true, true},
        {"x%", "xyz", true, true},      {"%z", "z", true, true},
        {"%z", "xyz", true, true},      {"%z", "zx", true, false},
        {"[%]x", "%x", true, true},     {"[%]x", "ax", true, false},
        {"\"_\"y", "_y", true, true},   {"\"_\"y", "ay", true, false},
        {"a[_]b", "a_b", true, true},   {"a[_]b", "axb", true, false},
        {"ORD%", "orders", false, true}, {"ORD%", "orders", true, false},
        {"%a%b%", "xxaxxbxx", true, true}, {"%a%b%", "xxbxxaxx", true, false},
        {"%ab", "aab", true, true},     {"a%b%c", "abcbc", true, true},
        // "%_" needs one character, as LIKE does (the matcher keeps the "_").
        {"%_", "", true, false},        {"%_", "a", true, true},
        {"_%", "", true, false},        {"[unclosed", "unclosed", true, true},
    };
    // The function takes the text first and the mask second, the reverse of the table's columns.
    for (const Case &c : cases)
        EXPECT_EQ(MatchesWildcardMask(QString::fromUtf8(c.text), QString::fromUtf8(c.mask),
                                      c.caseSensitive),
                  c.matches)
            << c.mask << " ~ " << c.text;
}

TEST(QbMasks, GroupLimit)
{
    // Each "%a" is one group, so ok holds exactly the 30 allowed and tooMany is one over the
    // limit.
    QString ok, tooMany;
    for (int i = 0; i < 30; ++i)
        ok += QStringLiteral("%a");
    tooMany = ok + QStringLiteral("%b");
    EXPECT_NO_THROW(TMask(ok, u'%', u'_'));
    // The try block lets the test compare the message too, which EXPECT_THROW would not do. FAIL
    // records the failure and returns; it does not throw into the handler below.
    try {
        TMask m(tooMany, u'%', u'_');
        FAIL() << "31 groups compiled";
    } catch (const Exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Invalid Mask"));
    }
    // Runs of "%" count once.
    EXPECT_NO_THROW(TMask(QStringLiteral("%%%%") + ok.mid(1), u'%', u'_'));
}

TEST(QbMasks, TextAndTypeRoutines)
{
    EXPECT_EQ(QuoteSQLString(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuoteSQLString(QStringLiteral("it's")), QStringLiteral("'it''s'"));
    // The input is a\'b. The quote is doubled in both calls, the backslash only when the flag is
    // true.
    EXPECT_EQ(SQLStringLiteral(QStringLiteral("a\\'b"), true), QStringLiteral("'a\\\\''b'"));
    EXPECT_EQ(SQLStringLiteral(QStringLiteral("a\\'b"), false), QStringLiteral("'a\\''b'"));
    EXPECT_EQ(UnquoteSQLString(QStringLiteral("'it''s'")), QStringLiteral("it's"));
    // A single quote mark cannot be both the opening and the closing one, so the text comes back
    // unchanged.
    EXPECT_EQ(UnquoteSQLString(QStringLiteral("'")), QStringLiteral("'"));
    EXPECT_EQ(UnquoteSQLString(QStringLiteral("'a'''")), QStringLiteral("a'"));
    // The prefix comes first and the text second. Case is ignored, and an empty prefix fits any
    // text.
    EXPECT_TRUE(WideStartsText(QStringLiteral("ab"), QStringLiteral("ABC")));
    EXPECT_FALSE(WideStartsText(QStringLiteral("abcd"), QStringLiteral("abc")));
    EXPECT_TRUE(WideStartsText(QString(), QStringLiteral("abc")));
    EXPECT_EQ(WideReplaceText(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-")),
              QStringLiteral("a-b-c"));

    // The bytes are pairs of a count and a value, and the value is repeated count + 1 times: 02 41
    // gives three "A", and ff gives 256 copies, so the count must be read as unsigned.
    EXPECT_EQ(DecodeRunLengthString(QByteArray("\x02\x41", 2)), QByteArray("AAA"));
    EXPECT_EQ(DecodeRunLengthString(QByteArray("\xff\x42", 2)).size(), 256);
    // A count without its value is an error. The explicit length 3 matters: without it the array
    // would end at the zero byte and hold just one valid pair.
    EXPECT_THROW(DecodeRunLengthString(QByteArray("\x02\x41\x00", 3)), Exception);

    EXPECT_EQ(FieldTypeFromTypeName(QStringLiteral("int32")), 3);
    EXPECT_EQ(FieldTypeFromTypeName(QStringLiteral("AnsiStringFixedLength")), 23);
    // A name that is not known gives 0 and no exception; 0 in turn has an empty display name
    // below.
    EXPECT_EQ(FieldTypeFromTypeName(QStringLiteral("nonsense")), 0);
    const std::pair<int, int> jdbc[] = {{12, 1}, {3, 8}, {93, 36}, {-5, 25}, {-9, 24},
                                        {2005, 31}, {-2, 12}, {-7, 0}};
    for (auto [code, type] : jdbc)
        EXPECT_EQ(FieldTypeFromJDBCType(code), type) << code;
    EXPECT_EQ(FieldTypeToDisplayName(26), QStringLiteral("ATD"));
    EXPECT_EQ(FieldTypeToDisplayName(31), QStringLiteral("Clob"));
    EXPECT_EQ(FieldTypeToDisplayName(0), QString());
    EXPECT_EQ(FieldTypeToDisplayName(40), QString());
    // 128 + 3 is 131; with the high bit dropped, 3 is left.
    EXPECT_EQ(FieldTypeToDisplayName(128 + 3), QStringLiteral("Integer"));   // low 7 bits

    // Kind values: single values, arrays, empty values that match nothing.
    EXPECT_TRUE(VarMatchesAny(QStringLiteral("T"), QVariantList{"H", "T"}));
    EXPECT_FALSE(VarMatchesAny(QStringLiteral("V"), QVariantList{"H", "T"}));
    EXPECT_FALSE(VarMatchesAny(QStringLiteral("V"), QVariantList{}));
    // An unset value does not match even the empty text, although it would convert to one.
    EXPECT_FALSE(VarMatchesAny(QStringLiteral(""), QVariant()));
    EXPECT_TRUE(VarMatchesAny(1, QVariant(1)));
    // Text and number are compared by value, so the differing variant types do not prevent a
    // match.
    EXPECT_TRUE(VarMatchesAny(QStringLiteral("1"), QVariant(1)));
}

namespace {

struct FilterModel : QbModel
{
    TztMetadataFilter Filter;
    // With only the two masks given, this adds an include rule for all object kinds that respects
    // case. Rules add up until Filter.Clear(), so a later check in a test sees the earlier rules
    // too.
    TztMetadataFilterItem *Rule(const char *schema, const char *object, bool exclude = false,
                                unsigned applyFor = mfAll, bool caseSensitive = true)
    {
        TztMetadataFilterItem *item = Filter.Add();
        item->SchemaMask = QString::fromUtf8(schema);
        item->ObjectMask = QString::fromUtf8(object);
        item->Exclude = exclude;
        item->ApplyFor = applyFor;
        item->SchemaMaskCaseSensitive = item->ObjectMaskCaseSensitive = caseSensitive;
        return item;
    }
};

} // namespace

TEST(QbMetadataFilter, AcceptsObject)
{
    FilterModel m;
    TztMetadataObject *sysTable = m.Add(nullptr, "sys", "objects");
    TztMetadataObject *orders = m.Add(nullptr, "main", "orders");
    TztMetadataObject *view = m.Add<TztMetadataView>(nullptr, "main", "v_orders");
    TztMetadataObject *proc = m.Add<TztMetadataProcedure>(nullptr, "main", "p");
    EXPECT_TRUE(m.Filter.AcceptsObject(sysTable));   // no rules

    m.Rule("sys", "%", true);
    // With exclude rules alone, an object that none of them hits is accepted.
    EXPECT_FALSE(m.Filter.AcceptsObject(sysTable));
    EXPECT_TRUE(m.Filter.AcceptsObject(orders));

    // An include rule for tables only: views and procedures stay unfiltered.
    m.Rule("%", "ord%", false, mfTables);
    EXPECT_TRUE(m.Filter.AcceptsObject(orders));
    // The include rule does not apply to the view's kind, so the view passes although "v_orders"
    // does not fit "ord%".
    EXPECT_TRUE(m.Filter.AcceptsObject(view));
    EXPECT_TRUE(m.Filter.AcceptsObject(proc));
    TztMetadataObject *other = m.Add(nullptr, "main", "customers");
    // Once an include rule applies to tables, a table has to match one of them.
    EXPECT_FALSE(m.Filter.AcceptsObject(other));

    // Case-insensitive include: ORD% accepts orders; an all-"%" include unrestricts its kind.
    m.Filter.Clear();
    m.Rule("%", "ORD%", false, mfTables, false);
    EXPECT_TRUE(m.Filter.AcceptsObject(orders));
    EXPECT_FALSE(m.Filter.AcceptsObject(other));
    // Include rules are alternatives: customers fails "ORD%" and is let in by this one.
    m.Rule("%", "%", false, mfTables);
    EXPECT_TRUE(m.Filter.AcceptsObject(other));

    // Exclude rules win over includes.
    m.Rule("main", "cust%", true);
    EXPECT_FALSE(m.Filter.AcceptsObject(other));
}

TEST(QbMetadataFilter, ConditionTexts)
{
    FilterModel m;
    // The lambda holds the model by reference, so each call builds the condition from the rules as
    // they are at that moment. The kind defaults to 0.
    auto cond = [&](int kind = 0) {
        return BuildMetadataFilterCondition(&m.Filter, &m.Env.Context, QStringLiteral("s"),
                                            QStringLiteral("c"), kind);
    };
    // No rules give an empty text and not an empty pair of brackets.
    EXPECT_EQ(cond(), QString());
    m.Rule("%", "ord%");
    // The schema mask "%" leaves no test on s at all, so rows whose schema is null are kept.
    EXPECT_EQ(cond(), QStringLiteral("(c like 'ord%')"));
    m.Filter.Clear();
    m.Rule("", "ORD%", false, mfAll, false);
    // An empty schema mask adds no test either. To ignore case, both the column and the pattern go
    // through upper().
    EXPECT_EQ(cond(), QStringLiteral("(upper(c) like upper('ORD%'))"));
    m.Rule("dbo", "x_");
    // Rules are joined with "or", the two masks of one rule with "and". The second rule needs no
    // brackets of its own, because "and" binds tighter in SQL.
    EXPECT_EQ(cond(), QStringLiteral("(upper(c) like upper('ORD%'))or((s like 'dbo'))and((c like "
                                     "'x_'))"));
    m.Rule("sys", "%", true);
    // The includes get an outer pair of brackets so that the exclusion applies to both of them.
    // The null test is needed because "null not like 'sys'" is unknown in SQL and would drop the
    // row.
    EXPECT_EQ(cond(), QStringLiteral("((upper(c) like upper('ORD%'))or((s like 'dbo'))and((c like "
                                     "'x_')))and((s is null or s not like 'sys'))"));
    // An include for all names unrestricts; the rule for tables leaves views unrestricted.
    m.Filter.Clear();
    m.Rule("%", "a%", false, mfTables);
    m.Rule("%", "%", false, mfTables);
    EXPECT_EQ(cond(0), QString());
    m.Filter.Clear();
    m.Rule("%", "a%", false, mfTables);
    EXPECT_EQ(cond(1), QString());
    // A mask that matches the empty text keeps rows without a value.
    m.Filter.Clear();
    m.Rule("%%", "%");
    // Unlike "%", the mask "%%" is written out as a pattern. Since like does not match null, the
    // null test has to stand beside it.
    EXPECT_EQ(cond(), QStringLiteral("(s is null or s like '%%')"));

    // Patterns: quotes doubled; literal-run wildcards, "!" and backslashes escaped.
    EXPECT_EQ(MaskToLikePattern(QStringLiteral("a[_]b")), QStringLiteral("a_b"));
    EXPECT_EQ(MaskToLikePattern(QStringLiteral("o'k%")), QStringLiteral("o''k%"));
    m.Filter.Clear();
    m.Rule("%", "a[_]b");
    // The bracketed "_" is literal, so it is escaped here; unescaped, the pattern would also let
    // "axb" through.
    EXPECT_EQ(cond(), QStringLiteral("(c like 'a!_b' escape '!')"));
    m.Filter.Clear();
    m.Rule("%", "a\\b!%");
    // The "!" of the mask is doubled because it is the escape character itself, while the final
    // "%" stays a wildcard.
    EXPECT_EQ(cond(), QStringLiteral("(c like 'a\\b!!%' escape '!')"));
    EXPECT_EQ(BuildMetadataFilterCondition(&m.Filter, &m.Env.Context, QStringLiteral("s"),
                                           QStringLiteral("c"), 0, u'%', u'_', true),
              QStringLiteral("(c like 'a\\\\b!!%' escape '!')"));
    // An exclude rule with both masks rejects only when both match.
    m.Filter.Clear();
    m.Rule("sys", "t%", true);
    // Negating "both match" gives two negated tests joined with "or": sys.t1 is rejected, while
    // sys.orders and main.t1 stay.
    EXPECT_EQ(cond(), QStringLiteral("(((s is null or s not like 'sys'))or((c is null or c not "
                                     "like 't%')))"));
}
