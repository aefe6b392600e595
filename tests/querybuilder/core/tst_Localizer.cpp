// The localizer and the language files: the INI reading rules, the English file's keys, the
// twelve registered languages, code pages and the active language.

#include "QbTestSupport.h"

#include "querybuilder/core/ztQBLanguageSource.h"
#include "querybuilder/core/ztQBLocalizer.h"

#include <gtest/gtest.h>

using namespace Qb;

namespace {

/// Restores "no active language" whatever a test did.
struct ActiveLanguage
{
    // The name is set for the whole process, so a test that needs a language holds this object in
    // a scope instead of calling the manager directly.
    explicit ActiveLanguage(const QString &name)
    {
        GetQBLanguageManager()->SetActiveLanguage(name);
    }
    // An empty name means no active language. The destructor also runs when a failed ASSERT leaves
    // the test early, so later tests still start without a language. It does not bring back a
    // previously active one: of two nested objects, the inner one already clears the language.
    ~ActiveLanguage() { GetQBLanguageManager()->SetActiveLanguage(QString()); }
};

} // namespace

TEST(QbLocalizer, IniReadingRules)
{
    // The text mixes CRLF, a lone LF and a lone CR as line ends, puts one key before the first
    // section, leaves out Lines.1 and List.Item1, and opens the same section twice in different
    // case. The checks below each rely on one of these details.
    TztQBLanguageSourceBytes s(QStringLiteral("Test"),
                               "Before=ignored\r\n"
                               "[General Settings]\n"
                               "CharSet=russian_charset\r"
                               "[Zentrova]\r\n"
                               "; a comment\r\n"
                               "  Lines.0 = first  \r\n"
                               "Lines.2=third\r\n"
                               "ztQBEditSubMenu=Edit menu\r\n"
                               "Empty=\r\n"
                               "List.Item2=c\r\n"
                               "List.Item0=a\r\n"
                               "[zentrova]\r\n"
                               "Later=continued\r\n");
    // The charset name is written in lower case here and in upper case in the tests below; both
    // give 204.
    EXPECT_EQ(s.CharSet, 204);
    EXPECT_FALSE(s.RightToLeft);
    const QString z = QStringLiteral("Zentrova");
    // Lines.0 and Lines.2 exist but Lines.1 does not, so the missing number becomes an empty line
    // between "first" and "third". The blanks around the key and the value of Lines.0 are dropped.
    EXPECT_EQ(s.ReadString(z, QStringLiteral("Lines"), QString()),
              QStringLiteral("first\r\n\r\nthird"));
    // ztQBEdit is only the beginning of the existing key ztQBEditSubMenu. A search for numbered
    // lines that compared prefixes without the dot would wrongly find it.
    EXPECT_EQ(s.ReadString(z, QStringLiteral("ztQBEdit"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    // A key that is present without a value gives the empty text; the default is for absent keys
    // only.
    EXPECT_EQ(s.ReadString(z, QStringLiteral("Empty"), QStringLiteral("dflt")), QString());
    // A line ahead of the first section header belongs to no section, so it must not turn up in
    // this one.
    EXPECT_EQ(s.ReadString(z, QStringLiteral("Before"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    // The second header differs from the first only in case and continues the same section.
    EXPECT_EQ(s.ReadString(z, QStringLiteral("Later"), QString()), QStringLiteral("continued"));
    // Gaps close up; the result has as many lines as the defaults.
    EXPECT_EQ(s.ReadStrings(z, QStringLiteral("List"), {"x", "y", "z"}),
              QStringList({"a", "c", "z"}));
    // With a single default there is room for one line, so the stored "c" is left out.
    EXPECT_EQ(s.ReadStrings(z, QStringLiteral("List"), {"x"}), QStringList({"a"}));

    struct Bidi
    {
        const char *settings;
        bool rightToLeft;
        int charset;
    };
    // The charset decides the direction unless BiDiMode overrides it, and that value is compared
    // with case: "bidilefttoright" leaves Arabic right to left, "BiDiLeftToRight" turns it round.
    // An unknown charset name gives the same result as none at all: 1, left to right.
    const Bidi cases[] = {
        {"CharSet=ARABIC_CHARSET", true, 178},
        {"CharSet=ARABIC_CHARSET\nBiDiMode=bidilefttoright", true, 178},
        {"CharSet=ARABIC_CHARSET\nBiDiMode=BiDiLeftToRight", false, 178},
        {"CharSet=HEBREW_CHARSET", true, 177},
        {"CharSet=NO_SUCH_CHARSET", false, 1},
        {"", false, 1},
    };
    for (const Bidi &c : cases) {
        // The settings are appended without a closing line break, so the last line of the data has
        // to be read although nothing ends it.
        TztQBLanguageSourceBytes b(QStringLiteral("T"),
                                   QByteArray("[General Settings]\n") + c.settings);
        EXPECT_EQ(b.RightToLeft, c.rightToLeft) << c.settings;
        EXPECT_EQ(b.CharSet, c.charset) << c.settings;
    }
}

TEST(QbLocalizer, CodePagesAndUtf8Values)
{
    // A CP1251 file gives Cyrillic; a value behind the UTF-8 marker is read as UTF-8.
    const QString privet = QString::fromUtf8("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // The file is put together as bytes, because its two values use different encodings and no
    // single QString conversion could produce both.
    QByteArray file = "[General Settings]\r\nCharSet=RUSSIAN_CHARSET\r\n[Zentrova]\r\nHello=";
    file += EncodeCodePage(privet, 1251);
    // The leading CRLF ends the Hello line. The three bytes after "Wide=" are the UTF-8 byte order
    // mark, used here in front of one value instead of at the start of the file.
    file += "\r\nWide=\xEF\xBB\xBF";
    // The second character lies outside CP1251, so it can be stored only behind the marker. It
    // also takes two UTF-16 units, which the reader has to keep together.
    file += QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80").toUtf8();
    file += "\r\n";
    TztQBLanguageSourceBytes s(QStringLiteral("Russian test"), file);
    EXPECT_EQ(file.indexOf(privet.toUtf8()), -1);   // really 8-bit in the file
    EXPECT_EQ(s.ReadWideString(QStringLiteral("Zentrova"), QStringLiteral("Hello"), QString()),
              privet);
    EXPECT_EQ(s.ReadWideString(QStringLiteral("Zentrova"), QStringLiteral("Wide"), QString()),
              QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80"));

    // Writing: lines become numbered keys, wide texts carry the marker, lists their items.
    s.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("one\r\ntwo"));
    // Section S is not in the source's text, so the write has to create it. The two lines must
    // come back joined by CRLF, as they were given.
    EXPECT_EQ(s.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QStringLiteral("one\r\ntwo"));
    // The key k still holds two lines from the write before. The new text has to replace both, or
    // the read below would return a leftover line as well. The character is not in CP1251 and
    // therefore needs the marker.
    s.WriteWideString(QStringLiteral("S"), QStringLiteral("k"), QString::fromUtf8("\xE4\xB8\xAD"));
    EXPECT_EQ(s.ReadWideString(QStringLiteral("S"), QStringLiteral("k"), QString()),
              QString::fromUtf8("\xE4\xB8\xAD"));
    s.WriteStrings(QStringLiteral("S"), QStringLiteral("l"), {"a", "b"});
    // Two items are stored and three defaults are given, so the last place shows the default "z".
    EXPECT_EQ(s.ReadStrings(QStringLiteral("S"), QStringLiteral("l"), {"", "", "z"}),
              QStringList({"a", "b", "z"}));
    s.DeleteStrings(QStringLiteral("S"), QStringLiteral("l"));
    // The key was written first as numbered lines and then as a single value; after the delete
    // neither form may answer, and the caller's default comes back.
    s.DeleteKey(QStringLiteral("S"), QStringLiteral("k"));
    EXPECT_EQ(s.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST(QbLocalizer, TheTwelveLanguagesAndTheEnglishKeys)
{
    TztQBLanguageManager *m = GetQBLanguageManager();
    // The rows follow the order of registration, since the loop compares by index. A language
    // added, removed or moved has to be changed here at the same place. The number is the expected
    // CharSet.
    const std::pair<const char *, int> languages[] = {
        {"English", 0}, {"German", 0},   {"Spanish", 0},   {"Italian", 0},
        {"Chinese", 134}, {"Czech", 238}, {"Portuguese(Brazil)", 0}, {"Turkish", 162},
        {"Japanese", 128}, {"Russian", 204}, {"Swedish", 0}, {"French", 0}};
    // This has to stop the test: the loop below asks for sources 0 to 11 and uses them without a
    // null check.
    ASSERT_EQ(m->SourceCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m->Source(i)->LanguageName, QString::fromUtf8(languages[i].first));
        EXPECT_EQ(m->Source(i)->CharSet, languages[i].second) << languages[i].first;
        EXPECT_FALSE(m->Source(i)->RightToLeft);
    }
    // The keys are lookup text and must be spelled exactly as in the language file, however odd
    // they look. The texts count to the last character, including final full stops, placeholders
    // and the CRLF pairs inside ztQBErrorExecQuery.
    const std::pair<const char *, const char *> keys[] = {
        {"ztQBBadObjectName", "Invalid object name"},
        {"ztQBBadFieldName", "Invalid field name: %s"},
        {"ztQBBadSelectStatement", "Invalid SELECT statement"},
        {"ztQBBadSelectItem", "Invalid select item"},
        {"ztQBBadFromObjectExpression", "Invalid FROM object expression"},
        {"ztQBUnexpectedToken", "Unexpected token \"%s\""},
        {"ztQBUnexpectedTokenAt", "Unexpected token \"%s\" at line %d, pos %d"},
        {"ztQBUnknownObjectName", "Unknown object name: \"%s\""},
        {"ztQBCantSelectExpression", "This expression is not selectable"},
        {"ztQBNoSyntaxProvider", "Syntax provider is not specified"},
        {"ztQBNoMetadataProvider", "Metadata provider is not specified"},
        {"ztQBNoConnectionObject",
         "Connection object is not specified (property %s is not assigned)"},
        {"ztQBNoTransactionObject",
         "Transaction object is not specified (property %s is not assigned)"},
        {"ztQBDialectDontSupportDatabases",
         "The server doesn't support queries with objects from different databases."},
        {"ztQBDialectDontSupportSchemas", "The server doesn't support schemas."},
        {"ztQBDialectDontSupportUnions", "The server doesn't support unions."},
        {"ztQBDialectDontSupportUnionsBrackets", "The server doesn't support brackets in unions."},
        {"ztQBDialectDontSupportUnionsBracketsInSubQuery",
         "The server doesn't support brackets in unions in sub-queries."},
        {"ztQBDialectDontSupportUnionsInSubQueries",
         "The server doesn't support unions in sub-queries."},
        {"ztQBBadExpression", "\"%s\" is not valid expression"},
        {"ztQBMetadataProviderCantExecSQL",
         "Executing SQL queries is not supported by this metadata provider."},
        {"ztQBMetaProviderCantLoadMetadata",
         "Automatic loading of metadata is not supported by this metadata provider"},
        {"ztQBMetaProviderCantLoadMetadataForDatabase",
         "Automatic loading of metadata is not supported for database %s by this metadata "
         "provider"},
        {"ztQBUnionButtonCaption", "Q"},
        {"ztQBMetadataTreeCurrentDatabase", "(current database)"},
        {"ztQBCheckAll", "Check all"},
        {"ztQBUncheckAll", "Uncheck all"},
        {"ztQBRemove", "Remove"},
        {"ztQBEdit", "Edit..."},
        {"ztQBSwitchToDerivedTable", "Switch to derived table"},
        {"ztQBAftofitHeight", "Autofit Object Height"},
        {"ztQBAbout", "About Zentrova..."},
        {"ztQBMainQuery", "Main"},
        {"ztQBInsertSubQuery", "Insert Sub-Query"},
        {"ztMoveLeft", "Move Left"},
        {"ztMoveRight", "Move Right"},
        {"ztAddObject", "Add Object..."},
        {"ztAddSubQuery", "Add Derived Table"},
        {"ztUnionSubMenu", "Union"},
        {"ztQBNewUnionSubQuery", "New Union Sub-Query"},
        {"ztQBCopyToNewUnionSubQuery", "Copy Union Sub-Query"},
        {"ztQBEncloseInBrackets", "Enclose In Brackets"},
        {"ztQBRemoveBrackets", "Remove Brackets"},
        {"ztQBSelectAllRowsFrom", "Select all rows from %s"},
        {"ztQBGCSelect", "Output"},
        {"ztQBGCExpression", "Expression"},
        {"ztQBGCAlias", "Alias"},
        {"ztQBGCSortType", "Sort Type"},
        {"ztQBGCSortOrder", "Sort Order"},
        {"ztQBGCGrouping", "Grouping"},
        {"ztQBGCGroupBy", "Group By"},
        {"ztQBGCAggregate", "Aggregate"},
        {"ztQBGCCriteriaType", "Criteria for"},
        {"ztQBGCCriteria", "Criteria"},
        {"ztQBGCOr", "Or..."},
        {"ztQBSortTypeAscending", "Ascending"},
        {"ztQBSortTypeDescending", "Descending"},
        {"ztQBConditionsTypeWhere", "For values"},
        {"ztQBConditionsTypeHaving", "For groups"},
        {"ztQBMoveUp", "Move Up"},
        {"ztQBMoveDown", "Move Down"},
        {"ztQBRemoveItem", "Remove Item"},
        {"ztQBInsertEmtyItem", "Insert Empty Item"},
        {"ztQBEditSubMenu", "Edit"},
        {"ztQBCut", "Cut"},
        {"ztQBCopy", "Copy"},
        {"ztQBPaste", "Paste"},
        {"ztQBSelectAll", "Select All"},
        {"ztQBAllObjects", "(All objects)"},
        {"ztQBErrorUnknownError", "Unknown error"},
        {"ztQBErrorExecQuery", "Error executing query:\r\n%s\r\nMessage:\r\n%s"},
        {"ztQBErrorBadXML", "Error parsing XML: %s"},
        {"ztQBErrorBadXMLTagNotFound", "Bad XML file: tag \"%s\" not found."},
        {"ztQBClearMetadataContainer", "Clear Metadata Container?"},
        {"ztQBObjectTypeTable", "Table"},
        {"ztQBObjectTypeView", "View"},
        {"ztQBObjectTypeProcedure", "Procedure"},
        {"ztQBObjectTypeSynonym", "Synonym"},
        {"ztQBObjectTypeUnknown", "Unknown"},
        {"ztQBFields", "Fields"},
        {"ztQBRelations", "Relations"},
    };
    // The fixed count notices a row that is dropped or added by accident; change it together with
    // the table.
    ASSERT_EQ(std::size(keys), 81u);
    TztQBLanguageSourceBase *english = m->FindSource(QStringLiteral("English"));
    ASSERT_NE(english, nullptr);
    // The default "<missing>" equals none of the expected texts, so an absent key fails the
    // comparison instead of passing unnoticed.
    for (auto [key, text] : keys)
        EXPECT_EQ(english->ReadWideString(QStringLiteral("Zentrova"), QString::fromUtf8(key),
                                          QStringLiteral("<missing>")),
                  QString::fromUtf8(text))
            << key;
    // Form texts live in a section per form, under a dotted path. The dots belong to the key here
    // and do not make it a numbered line.
    EXPECT_EQ(english->ReadString(QStringLiteral("TztAddObjectForm"),
                                  QStringLiteral("pBottom.bAdd.Caption"), QString()),
              QStringLiteral("&Add Object"));
}

TEST(QbLocalizer, EveryTranslationHoldsTheEnglishKeysWithTheirPlaceholders)
{
    // A translated text must take the same arguments in the same order and keep its
    // accelerator, or a message shows garbage and a button loses its key.
    const auto shape = [](const QString &text) {
        QString out;
        // Stopping one short of the end keeps the look at the next character in range, and the
        // signed index makes an empty text skip the loop. "Unexpected token \"%s\" at line %d, pos
        // %d" gives "sdd".
        for (qsizetype i = 0; i + 1 < text.size(); ++i)
            if (text.at(i) == u'%' && (text.at(i + 1) == u's' || text.at(i + 1) == u'd'))
                out += text.at(i + 1);
        // One "&" is added for each one in the text, so "&Add Object" has the shape "&". Where the
        // accelerator stands does not matter, since another language may choose another letter.
        return out + QString(text.count(u'&'), u'&');
    };
    TztQBLanguageManager *m = GetQBLanguageManager();
    // The walk over the sections needs Ini(), which the cast gives access to. A language that is
    // not found and a source of another class both end as null at the check below.
    auto *english = dynamic_cast<TztQBLanguageSourceIniFile *>(
        m->FindSource(QStringLiteral("English")));
    ASSERT_NE(english, nullptr);
    const QStringList sections = {"Zentrova", "TztDatasourcePropsForm", "TztLinkPropsForm",
                                  "TztAddObjectForm", "TztProcedureParams",
                                  "TztQueryPropsMSForm", "TztQueryPropsAccessForm",
                                  "TztQueryPropsMYForm", "TztQueryPropsOracleForm"};
    // The English file leads: its lines supply the keys and each other source is asked for the
    // same ones. Keys that exist only in a translation are not looked at.
    for (int i = 0; i < m->SourceCount(); ++i) {
        auto *source = dynamic_cast<TztQBLanguageSourceIniFile *>(m->Source(i));
        ASSERT_NE(source, nullptr);
        if (source == english)
            continue;
        SCOPED_TRACE(source->LanguageName.toStdString());
        // The counters start afresh for each language: keys counts the English lines, held those
        // the translation has as well, translated those whose text differs from the English.
        int keys = 0, held = 0, translated = 0;
        for (const QString &section : sections) {
            const auto *lines = english->Ini().Section(section);
            ASSERT_NE(lines, nullptr) << section.toStdString();
            for (const TztMemIniFile::Line &line : *lines) {
                const QString key = QString::fromLatin1(line.Name);
                const QString text = english->ReadWideString(section, key, QString());
                // The marker text separates an absent key from one with an empty value. The first
                // is skipped and only lowers the share counted below; the second is a failure.
                const QString own =
                    source->ReadWideString(section, key, QStringLiteral("<missing>"));
                ++keys;
                if (own == QStringLiteral("<missing>"))
                    continue;
                ++held;
                // The comparison adds 0 or 1. A text that is rightly the same in both languages
                // counts as held but not as translated.
                translated += own != text;
                EXPECT_FALSE(own.isEmpty()) << key.toStdString();
                EXPECT_EQ(shape(own), shape(text))
                    << key.toStdString() << ": " << own.toStdString();
            }
        }
        // The number comes from the English file alone, so it is the same for each language and
        // has to be raised when a text is added there.
        EXPECT_EQ(keys, 128);
        // Multiplying both sides keeps the share in whole numbers. Of 128 keys nine tenths are
        // 115.2, so 116 must be held; the check for translated texts needs 103 in the same way.
        EXPECT_GE(held * 10, keys * 9) << held << " of " << keys;
        // Most texts are the language's own, not the English ones left in place.
        EXPECT_GE(translated * 10, keys * 8) << translated << " of " << keys;
    }
}

TEST(QbLocalizer, ActiveLanguageAndDefaults)
{
    // No active language: the default, unchanged.
    EXPECT_EQ(QBText(QStringLiteral("ztQBNoSyntaxProvider"), QStringLiteral("Custom default")),
              QStringLiteral("Custom default"));
    TztQBLocalizerStandalone own;
    own.SectionName = QStringLiteral("Zentrova");
    own.SetDefaultString(QStringLiteral("Key"), QStringLiteral("one"));
    // Default keys are found without regard to case.
    EXPECT_EQ(own.GetDefaultString(QStringLiteral("KEY")), QStringLiteral("one"));
    // A default set as a single text is not visible as a list of lines; asking for the list gives
    // null.
    EXPECT_EQ(own.GetDefaultStrings(QStringLiteral("Key")), nullptr);
    int localized = 0;
    // The handler counts calls, so that the checks below can tell that the language change itself
    // reached this localizer, with nobody asking it for a text.
    own.AddLocalizeHandler([&](TztObject *) { ++localized; });
    {
        ActiveLanguage german(QStringLiteral("German"));
        EXPECT_EQ(localized, 1);   // every live localizer is told
        EXPECT_EQ(QBText(QStringLiteral("ztQBCheckAll"), QStringLiteral("Check all")),
                  QString::fromUtf8("Alle ausw\xC3\xA4hlen"));
        // A key the translation lacks gives the caller's default.
        EXPECT_EQ(QBText(QStringLiteral("ztQBNoSuchText"), QStringLiteral("About")),
                  QStringLiteral("About"));
        // The literal is split after \x9C because "b" and "e" are hex digits; written in one
        // piece, they would be read as part of the escape.
        EXPECT_EQ(QBText(QStringLiteral("ztQBAbout"), QStringLiteral("About")),
                  QString::fromUtf8("\xC3\x9C" "ber Zentrova..."));
        // Russian is set while German is still active, so this goes straight from one language to
        // another. Both objects end with the scope, and each sets the empty name.
        ActiveLanguage russian(QStringLiteral("Russian"));
        EXPECT_EQ(QBText(QStringLiteral("ztQBFields"), QStringLiteral("Fields")),
                  QString::fromUtf8("\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8F"));
    }
    // With the scope left, the caller's default is returned again and no German or Russian text
    // stays behind.
    EXPECT_EQ(QBText(QStringLiteral("ztQBCheckAll"), QStringLiteral("Check all")),
              QStringLiteral("Check all"));
    // An unknown name is reported by the return value, without an exception, and does not leave a
    // source active.
    EXPECT_FALSE(GetQBLanguageManager()->SetActiveLanguage(QStringLiteral("Klingon")));
    EXPECT_EQ(GetQBLanguageManager()->ActiveSource(), nullptr);
}
