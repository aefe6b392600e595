// The foundations: change notification, the SQL text builders and the scanner base.

#include "QbTestSupport.h"

#include "querybuilder/core/ztScanner.h"
#include "querybuilder/core/ztSQLBuilder.h"
#include "querybuilder/core/ztUpdatable.h"

#include <gtest/gtest.h>

using namespace Qb;
using namespace qbtest;

namespace {

/// Counts the notifications of what it subscribes to; can remove or add handlers while
/// notified.
struct Listener
{
    int Calls = 0;
    TztEvent *Event = nullptr;
    int Hint = -1;
    bool RemoveSelf = false;
    Listener *AddOnCall = nullptr;

    void Handle(TztObject *)
    {
        ++Calls;
        if (RemoveSelf && Event)
            Event->RemoveHandler(Hint, Method());
        if (AddOnCall && Event) {
            AddOnCall->Hint = Event->AddHandler(AddOnCall->Method());
            AddOnCall = nullptr;
        }
    }
    TztMethod Method() { return MakeMethod<Listener, &Listener::Handle>(this); }
};

} // namespace

TEST(QbFoundations, UpdateBracketsNotifyOnceAtTheOutermostEnd)
{
    TSQLBuilder builder;
    Listener listener;
    builder.AddUpdateHandler(listener.Method());

    builder.BeginUpdate();
    builder.BeginUpdate();
    for (int i = 0; i < 10; ++i)
        builder.SetRightMargin(30 + i);
    builder.EndUpdate();
    EXPECT_EQ(listener.Calls, 0);
    builder.EndUpdate();
    EXPECT_EQ(listener.Calls, 1);

    builder.BeginUpdate();
    builder.EndUpdate();   // nothing changed: nothing sent
    builder.SetRightMargin(39);   // the same value: nothing sent
    EXPECT_EQ(listener.Calls, 1);

    // A change deep in the format tree reaches the builder's handlers once.
    builder.MainQueryFormat()
        ->FromClauseFormat()
        ->JoinConditionFormat()
        ->SetIndentNestedConditions(5);
    EXPECT_EQ(listener.Calls, 2);
    // Assign copies through the setters inside one update: one notification.
    TSQLBuilder other;
    other.SetRightMargin(10);
    other.SetKeywordFormat(akfLowerCase);
    other.MainQueryFormat()->SetIndentInPart(7);
    other.SetOuterKeywordInLinks(skPrintAlways);
    builder.Assign(&other);
    EXPECT_EQ(listener.Calls, 3);
    EXPECT_EQ(builder.RightMargin(), 10);
    EXPECT_EQ(builder.MainQueryFormat()->IndentInPart(), 7);
    EXPECT_EQ(builder.OuterKeywordInLinks(), skDontCare);   // the keyword modes are not copied
    EXPECT_THROW(builder.Assign(nullptr), Exception);
}

TEST(QbFoundations, EventsTolerateHandlersComingAndGoing)
{
    TztNotificationEvent event;
    Listener a, b, c, late;
    for (Listener *l : {&a, &b, &c}) {
        l->Event = &event;
        l->Hint = event.AddHandler(l->Method());
    }
    a.RemoveSelf = true;       // removes itself while notified
    b.AddOnCall = &late;       // adds a handler while notified: called in the same pass
    late.Event = &event;
    event.Notify(nullptr);
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(b.Calls, 1);
    EXPECT_EQ(c.Calls, 1);
    EXPECT_EQ(late.Calls, 1);
    event.Notify(nullptr);
    EXPECT_EQ(a.Calls, 1);
    EXPECT_EQ(c.Calls, 2);

    Listener stranger;
    EXPECT_EQ(event.RemoveHandler(-1, stranger.Method()), -1);

    // Sixteen handlers fill the array; nine removed from the middle are compacted away by the
    // next AddHandler instead of growing the array, except while a notification runs.
    TztNotificationEvent full;
    std::vector<Listener> many(16);
    for (Listener &l : many)
        l.Hint = full.AddHandler(l.Method());
    ASSERT_EQ(full.Capacity(), 16);
    for (int i = 3; i < 12; ++i)
        full.RemoveHandler(many[size_t(i)].Hint, many[size_t(i)].Method());
    EXPECT_EQ(full.FreeSlots(), 9);
    Listener extra;
    full.AddHandler(extra.Method());
    EXPECT_EQ(full.Capacity(), 16);
    EXPECT_EQ(full.Count(), 8);
    full.Notify(nullptr);
    EXPECT_EQ(many[0].Calls, 1);
    EXPECT_EQ(many[5].Calls, 0);
    EXPECT_EQ(extra.Calls, 1);

    TztNotificationEvent growing;
    std::vector<Listener> more(16);
    for (Listener &l : more) {
        l.Event = &growing;
        l.Hint = growing.AddHandler(l.Method());
    }
    for (int i = 3; i < 12; ++i)
        growing.RemoveHandler(more[size_t(i)].Hint, more[size_t(i)].Method());
    Listener adder, added;
    more[15].AddOnCall = &added;
    added.Event = &growing;
    growing.Notify(nullptr);   // the add happens during the notification: the array grows
    EXPECT_EQ(growing.Capacity(), 32);
    EXPECT_EQ(added.Calls, 1);
}

namespace {

/// A base builder that records the kinds of the separators it writes.
class TRecordingBuilder : public TSQLBuilder
{
public:
    std::vector<int> Kinds;
    void WriteSeparator(int kind) override
    {
        Kinds.push_back(kind);
        TSQLBuilder::WriteSeparator(kind);
    }
};

QString Built(TSQLBuilder &b, const std::function<void()> &writes)
{
    b.BeginBuild();
    writes();
    b.EndBuild();
    return b.Text();
}

} // namespace

TEST(QbFoundations, BuilderSeparatorsCaseAndLineBreaks)
{
    TRecordingBuilder base;
    EXPECT_EQ(Built(base,
                    [&] {
                        base.AddSymbol("a");
                        base.RequestSeparator(3);
                        base.RequestSeparator(2);
                        base.RequestSeparator(3);
                        base.AddSymbol("x");
                    })
                  .toStdString(),
              "a x");
    EXPECT_EQ(base.Kinds, std::vector<int>{2});

    base.SetKeywordFormat(akfUpperCase);
    EXPECT_EQ(Built(base,
                    [&] {
                        base.AddKeyword("Group");
                        base.RequestSeparator(3);
                        base.AddBuiltin("Count");
                        base.RequestSeparator(3);
                        base.AddIdentifier("MixedCase");
                    })
                  .toStdString(),
              "GROUP Count MixedCase");
    base.SetKeywordFormat(akfLowerCase);
    EXPECT_EQ(Built(base, [&] { base.AddKeyword("Select"); }).toStdString(), "select");
    base.SetKeywordFormat(akfFirstUpper);

    // The base builder writes a separator pending at a line break; the piped one drops it.
    const auto selectThenNewLine = [](TSQLBuilder &b) {
        return Built(b, [&] {
            b.Indent(2);
            b.AddKeyword("Select");
            b.RequestSeparator(3);
            b.NewLine();
            b.AddSymbol("x");
        });
    };
    EXPECT_EQ(selectThenNewLine(base).toStdString(), "Select \r\n  x");
    TSQLBuilderPiped piped;
    EXPECT_EQ(selectThenNewLine(piped).toStdString(), "Select\r\n  x");

    // The one-line builder: a line break is a blank, twice in a row one blank, no indent.
    TSQLBuilderFast fast;
    EXPECT_EQ(Built(fast,
                    [&] {
                        fast.Indent(4);
                        fast.AddSymbol("a");
                        fast.NewLine();
                        fast.NewLine();
                        fast.AddSymbol("b");
                    })
                  .toStdString(),
              "a b");
}

TEST(QbFoundations, PipedBuilderBreaksAtTheBestPlaceBeforeTheMargin)
{
    TSQLBuilderPiped piped;
    piped.SetRightMargin(20);
    const auto list = [&](int items) {
        return Built(piped, [&] {
            for (int i = 0; i < items; ++i) {
                if (i > 0) {
                    piped.AddSymbol(",");
                    piped.RequestSeparator(2);
                }
                piped.AddIdentifier(QStringLiteral("item%1").arg(i));
            }
        });
    };
    // Each line ends with its comma; the chosen separator is dropped.
    EXPECT_EQ(list(8).toStdString(),
              "item0, item1, item2,\r\nitem3, item4, item5,\r\nitem6, item7");

    // An indent pushed inside a wrapped line takes effect for the continuation lines.
    EXPECT_EQ(Built(piped,
                    [&] {
                        piped.AddKeyword("Select");
                        piped.Indent(4);
                        for (int i = 0; i < 5; ++i) {
                            piped.RequestSeparator(i == 0 ? 3 : 2);
                            piped.AddIdentifier(QStringLiteral("column%1").arg(i));
                        }
                        piped.Unindent();
                    })
                  .toStdString(),
              "Select column0\r\n    column1 column2\r\n    column3 column4");

    // A margin of 0 (or below) never breaks a line.
    piped.SetRightMargin(0);
    EXPECT_FALSE(list(40).contains(QLatin1String("\r\n")));
    piped.SetRightMargin(-5);
    EXPECT_FALSE(list(40).contains(QLatin1String("\r\n")));
}

// ---- scanner ------------------------------------------------------------------------------

namespace {

std::unique_ptr<TztBaseScanner> Scanned(const QString &text)
{
    std::unique_ptr<TztBaseScanner> scanner(NewScannerOf<TTestScanner>());
    scanner->Scan(text);
    return scanner;
}

} // namespace

TEST(QbFoundations, ScannerPositionsAndTheEndToken)
{
    std::unique_ptr<TztBaseScanner> empty = Scanned(QString());
    ASSERT_EQ(empty->GetTokenCount(), 1);
    const TztToken &end = empty->GetToken(0);
    EXPECT_EQ(end.Kind, 0);
    EXPECT_EQ(end.Text.toStdString(), "EOF");
    EXPECT_EQ(end.Position, 0);
    EXPECT_EQ(end.Column, 1);
    EXPECT_EQ(end.Line, 1);
    EXPECT_EQ(&empty->GetToken(-1), &empty->GetToken(0));
    EXPECT_EQ(&empty->GetToken(6), &empty->GetToken(0));

    struct Case
    {
        const char *Text;
        int Token;
        const char *TokenText;
        int Position, Line, Column;
    };
    const Case cases[] = {
        {"a\r\nb", 1, "b", 3, 2, 1},
        {"a\nb", 1, "b", 2, 2, 1},
        {"a\rb", 1, "b", 2, 2, 1},
        {"a\n\rb", 1, "b", 3, 2, 1},          // LF then CR: one line break
        {"a\n", 1, "EOF", 2, 2, 1},           // a lone LF at the end: the end is on line 2
        {"a /* x\ny */ b", 1, "b", 12, 2, 6},  // a two-line comment adds no token
        {"'\xF0\x9F\x98\x80' x", 1, "x", 5, 1, 6},   // a 4-byte character is two units
        {"'line\r\nbreak' x", 0, "'line\r\nbreak'", 0, 1, 1},   // a literal keeps its CR LF
    };
    for (const Case &c : cases) {
        std::unique_ptr<TztBaseScanner> s = Scanned(QString::fromUtf8(c.Text));
        const TztToken &t = s->GetToken(c.Token);
        EXPECT_EQ(t.Text.toStdString(), c.TokenText) << c.Text;
        EXPECT_EQ(t.Position, c.Position) << c.Text;
        EXPECT_EQ(t.Line, c.Line) << c.Text;
        EXPECT_EQ(t.Column, c.Column) << c.Text;
    }
}

TEST(QbFoundations, ScannerHelpers)
{
    TztBuffer buffer;
    buffer.SetText(QString::fromUtf8("a\xC4\x80\xF0\x9F\x98\x80z"));
    EXPECT_EQ(buffer.GetText(1, 4), QString::fromUtf8("\xC4\x80\xF0\x9F\x98\x80"));
    EXPECT_EQ(buffer.ReadChar(), 'a');
    EXPECT_EQ(buffer.PeekChar(), 0x100);
    buffer.SetPosition(-3);
    EXPECT_EQ(buffer.Position(), 0);
    buffer.SetPosition(99);
    EXPECT_EQ(buffer.Position(), buffer.Length());
    EXPECT_EQ(buffer.ReadChar(), -1);

    TztStartTable table;
    table.DefaultState = 7;
    EXPECT_EQ(table.GetState('x'), 7);
    EXPECT_EQ(table.GetState(-1), 7);
    table.SetState(u'x', 3);
    table.SetState(u'x', 4);
    EXPECT_EQ(table.IndexOfChar(u'x'), 0);
    EXPECT_EQ(table.GetState('x'), 4);

    TztCharSet set;
    set.SetMember(0xFFFF, true);
    EXPECT_TRUE(set.Contains(0xFFFF));
    EXPECT_FALSE(set.Contains(-1));
    EXPECT_FALSE(set.Contains(0x10000));
}
