#include "core/ui/BaseF.h"
#include "core/ui/BaseFm.h"
#include "core/ui/QFormLocal.h"
#include "core/ui/QLocalSource.h"
#include "core/ui/QLocalUtils.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// A form with a label, a button with a hint, a group box, a tree with columns and a frame
// with its own label (named like the form's, as frames often do).
class TSampleFrame : public TBaseFrame
{
public:
    explicit TSampleFrame(QWidget *parent) : TBaseFrame(parent)
    {
        setObjectName(QStringLiteral("ConnectFrame"));
        laHost = new QLabel(QStringLiteral("Host"), this);
        laHost->setObjectName(QStringLiteral("laHost"));
    }
    QLabel *laHost;
};

class TSampleForm : public TfmBase
{
public:
    TSampleForm()
    {
        setObjectName(QStringLiteral("fmSample"));
        setWindowTitle(QStringLiteral("Sample"));
        // A panel without being an owner: its label is still named below the form.
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("paTop"));
        laHost = new QLabel(QStringLiteral("Host"), panel);
        laHost->setObjectName(QStringLiteral("laHost"));
        bGo = new QPushButton(QStringLiteral("Go"), this);
        bGo->setObjectName(QStringLiteral("bGo"));
        bGo->setToolTip(QStringLiteral("Starts it"));
        gbBox = new QGroupBox(QStringLiteral("Box"), this);
        gbBox->setObjectName(QStringLiteral("gbBox"));
        laEmpty = new QLabel(this);
        laEmpty->setObjectName(QStringLiteral("laEmpty"));
        tlList = new QTreeWidget(this);
        tlList->setObjectName(QStringLiteral("tlList"));
        tlList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                 QStringLiteral("Kind")});
        frame = new TSampleFrame(this);
    }
    QLabel *laHost;
    QPushButton *bGo;
    QGroupBox *gbBox;
    QLabel *laEmpty;
    QTreeWidget *tlList;
    TSampleFrame *frame;
};

QStringList Headers(QTreeWidget *tree)
{
    QStringList list;
    for (int i = 0; i < tree->columnCount(); ++i)
        list << tree->headerItem()->text(i);
    return list;
}

// A language file in a temporary folder, written by hand as a translator would.
class LanguageFiles : public ::testing::Test
{
protected:
    QString Write(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST(LanguageCoding, TextsSurviveEncodingAndDecoding)
{
    struct Case { QString Text; QString Encoded; };
    const Case cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("\"a\"#13#10\"b\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        // A quote directly before "#" must not be taken for the start of a code.
        {QStringLiteral("x\"#13y"), QStringLiteral("\"x\"\"#13y\"")},
        {QStringLiteral("\"#"), QStringLiteral("\"\"\"#\"")},
        {QStringLiteral("\ttab"), QStringLiteral("\"\"#9\"tab\"")},
        {QStringLiteral("Grüße, Ø ü 日本"), QStringLiteral("\"Grüße, Ø ü 日本\"")},
        {QStringLiteral("end\n"), QStringLiteral("\"end\"#10\"\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(EncodeLngText(c.Text), c.Encoded);
        EXPECT_EQ(DecodeLngText(c.Encoded), c.Text);
    }
    // Hand-written values: plain text is taken as it stands; after a closing quote the value
    // ends; a code that is not a number is skipped.
    EXPECT_EQ(DecodeLngText(QStringLiteral("plain word")), "plain word");
    EXPECT_EQ(DecodeLngText(QStringLiteral("\"abc\"def")), "abc");
    EXPECT_EQ(DecodeLngText(QStringLiteral("#x\"a\"")), "a");
    QString stripped;
    StripLngQuotes(QStringLiteral("\"a\"\"b\"tail"), QLatin1Char('"'), stripped);
    EXPECT_EQ(stripped, "a\"b");
    StripLngQuotes(QStringLiteral("\""), QLatin1Char('"'), stripped);
    EXPECT_EQ(stripped, "\"");

    EXPECT_EQ(ToCommaText({"a", "b c", "", "d,e", "q\"x"}),
              "a,\"b c\",\"\",\"d,e\",\"q\"\"x\"");
    EXPECT_EQ(FromCommaText(QStringLiteral("a,\"b c\",\"\",\"d,e\",\"q\"\"x\"")),
              QStringList({"a", "b c", "", "d,e", "q\"x"}));
    EXPECT_EQ(FromCommaText(QStringLiteral("one two,")), QStringList({"one", "two", ""}));
}

TEST_F(LanguageFiles, SourceReadsWritesAndKeepsTheCurrentSection)
{
    const QString path = Write(QStringLiteral("de.lng"),
                               "[General Settings]\nlanguagename=Deutsch\nBiDiMode=7\n"
                               "FontCharSet=russian_charset\n\n[fmSample]\nCaption=Muster\n"
                               "laHost.Caption=\"Rechner\"#10\"Name\"\nbGo.Hint=\"\"\n");
    TQLanguageSource source;
    source.SetLanguages({QStringLiteral("Deutsch=") + path, QStringLiteral("Leer=")
                         + m_dir.filePath(QStringLiteral("new.lng"))});
    EXPECT_EQ(source.ActiveSettings()->GetLanguageName(), "Default");
    struct Case { int Index; const char *Message; };
    for (const Case &c : {Case{-2, "Index out of bounds (-2)"},
                          Case{2, "Index out of bounds (2)"}})
        EXPECT_EQ(MessageOf<EQLocalError>([&] { source.SetActiveLanguage(c.Index); }),
                  c.Message);

    int changing = 0, changed = 0;
    source.OnLanguageChanging = [&](QObject *, int, bool &) { ++changing; };
    source.OnLanguageChanged = [&](QObject *) { ++changed; };
    source.SetActiveLanguage(0);
    EXPECT_EQ(changing, 1);   // a source made in code fires its events from the first change
    EXPECT_EQ(changed, 1);
    source.SetSection(QStringLiteral("fmSample"));
    // Names compare without regard to case; a bad reading order reads as 0.
    EXPECT_EQ(source.ActiveSettings()->GetLanguageName(), "Deutsch");
    EXPECT_EQ(source.ActiveSettings()->GetBiDiMode(), bdLeftToRight);
    EXPECT_EQ(source.ActiveSettings()->GetFontCharSet(), 204);
    EXPECT_EQ(source.GetSection(), "fmSample");
    QString value;
    source.ReadString(QStringLiteral("LAHOST.CAPTION"), QString(), value);
    EXPECT_EQ(value, "Rechner\nName");
    QStringList values;
    source.ReadSectionValues(values);
    // An entry that decodes to nothing counts as missing.
    EXPECT_EQ(values, QStringList({"Caption=Muster", "laHost.Caption=Rechner\nName"}));

    // A new language: the file is made by the first write, values encoded, once per write.
    source.SetActiveLanguage(1);
    source.ActiveSettings()->SetBiDiMode(bdRightToLeft);
    source.ActiveSettings()->SetFontCharSet(999);
    source.SetSection(QStringLiteral("fmOther"));
    source.WriteSectionValues({"b=two\tlines", "a=\"quoted\"#x"});
    EXPECT_EQ(source.GetSection(), "fmOther");
    EXPECT_EQ(QString::fromUtf8(FileContents(m_dir.filePath(QStringLiteral("new.lng")))),
              "[General Settings]\nBiDiMode=\"1\"\nFontCharSet=\"DEFAULT_CHARSET\"\n\n"
              "[fmOther]\nb=\"two\"#9\"lines\"\na=\"\"\"quoted\"\"#x\"\n\n");
    source.SetActiveLanguage(-1);
    source.SetActiveLanguage(1);
    source.SetSection(QStringLiteral("fmOther"));
    source.ReadString(QStringLiteral("a"), QString(), value);
    EXPECT_EQ(value, "\"quoted\"#x");
    EXPECT_EQ(source.ActiveSettings()->GetBiDiMode(), bdRightToLeft);
    source.EraseSection();
    source.ReadSectionValues(values);
    EXPECT_TRUE(values.isEmpty());

    // Another list of languages deactivates the language.
    source.SetLanguages({QStringLiteral("Deutsch=") + path});
    EXPECT_EQ(source.ActiveLanguage(), -1);

    // The base source is read-only.
    TQCustomLanguageSource readOnly;
    EXPECT_EQ(MessageOf<EQLocalError>([&] { readOnly.WriteString("k", "v"); }),
              "Cannot write to source file (ReadOnly = True)!");
}

TEST_F(LanguageFiles, LocalizerAppliesRestoresAndTurnsRightToLeft)
{
    const QString path = Write(
        QStringLiteral("ar.lng"),
        "[General Settings]\nBiDiMode=1\n[fmSample]\nCaption=\"Muster\"\n"
        "laHost.Caption=Rechner\nbGo.Hint=\"Startet \"\"es\"\"\"\ngbBox.Caption=\"Kasten\"\n"
        "laEmpty.Caption=Nie\ntlList.Columns.Caption=\"Name,Gr\u00f6\u00dfe\"\n"
        "ConnectFrame.laHost.Caption=Server\nNoSuch.Caption=x\nbGo.Caption=\"\"\n");
    TSampleForm form;
    TQFormLocalizer *localizer = form.FormLocalizer();
    ASSERT_NE(localizer, nullptr);
    // One localizer per form.
    EXPECT_EQ(MessageOf<EQLocalError>([&] { TQFormLocalizer second(&form); }),
              "'fmSample' already contains instance of TQFormLocalizer class!");
    EXPECT_EQ(MessageOf<EQLocalError>([&] { TQFormLocalizer orphan(nullptr); }),
              "Owner is not specified!");
    // Keys of the form, a control on a panel and a control of a frame.
    EXPECT_EQ(GetPropertyKey(&form, &form, QStringLiteral("Caption")), "Caption");
    EXPECT_EQ(GetPropertyKey(form.laHost, &form, QStringLiteral("Caption")), "laHost.Caption");
    EXPECT_EQ(GetPropertyKey(form.frame->laHost, &form, QStringLiteral("Caption")),
              "ConnectFrame.laHost.Caption");

    TQLanguageSource source;
    source.SetLanguages({QStringLiteral("Arabic=") + path});
    localizer->SetPropNames({QStringLiteral("Caption"), QStringLiteral("Hint"),
                             QStringLiteral("Columns.Caption")});
    localizer->SetSource(&source);
    source.SetActiveLanguage(0);
    EXPECT_EQ(form.windowTitle(), "Muster");
    EXPECT_EQ(form.laHost->text(), "Rechner");
    EXPECT_EQ(form.bGo->toolTip(), "Startet \"es\"");
    EXPECT_EQ(form.bGo->text(), "Go");              // an empty translation leaves it
    EXPECT_EQ(form.gbBox->title(), "Kasten");
    EXPECT_EQ(form.laEmpty->text(), "");            // an empty design text stays empty
    EXPECT_EQ(form.frame->laHost->text(), "Server");
    // Fewer parts than columns: the last column keeps its caption.
    EXPECT_EQ(Headers(form.tlList), QStringList({"Name", "Gr\u00f6\u00dfe", "Kind"}));
    EXPECT_EQ(form.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(form.bGo->layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(form.bGo->testAttribute(Qt::WA_SetLayoutDirection));
    EXPECT_EQ(form.frame->laHost->layoutDirection(), Qt::RightToLeft);

    // Excluding the frame keeps everything below it untranslated.
    source.SetActiveLanguage(-1);
    EXPECT_EQ(form.frame->laHost->text(), "Host");
    localizer->SetExcluded({QStringLiteral("ConnectFrame")});
    source.SetActiveLanguage(0);
    EXPECT_EQ(form.frame->laHost->text(), "Host");
    EXPECT_EQ(form.laHost->text(), "Rechner");

    // Back to no language: every design text and the reading order return.
    source.SetActiveLanguage(-1);
    EXPECT_EQ(form.windowTitle(), "Sample");
    EXPECT_EQ(form.laHost->text(), "Host");
    EXPECT_EQ(form.bGo->toolTip(), "Starts it");
    EXPECT_EQ(form.gbBox->title(), "Box");
    EXPECT_EQ(Headers(form.tlList), QStringList({"Name", "Size", "Kind"}));
    EXPECT_EQ(form.layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(localizer->Originals().isEmpty());

    // A source that goes away puts the design texts back too.
    {
        TQLanguageSource shortLived;
        shortLived.SetLanguages({QStringLiteral("Arabic=") + path});
        localizer->SetSource(&shortLived);
        shortLived.SetActiveLanguage(0);
        EXPECT_EQ(form.laHost->text(), "Rechner");
    }
    EXPECT_EQ(localizer->Source(), nullptr);
    EXPECT_EQ(form.laHost->text(), "Host");
}

TEST_F(LanguageFiles, SavingWritesKeysAndUpdateDropsRemovedControls)
{
    const QString path = m_dir.filePath(QStringLiteral("en.lng"));
    TSampleForm form;
    TQFormLocalizer *localizer = form.FormLocalizer();
    TQLanguageSource source;
    source.SetLanguages({QStringLiteral("English=") + path});
    localizer->SetSource(&source);
    source.SetActiveLanguage(0);
    // A hint equal to its caption is written under the caption's key only.
    form.gbBox->setToolTip(form.gbBox->title());
    localizer->SetDependencies({QStringLiteral("Hint=Caption")});
    localizer->Save();
    source.SetSection(QStringLiteral("fmSample"));
    QStringList saved;
    source.ReadSectionValues(saved);
    saved.sort();
    EXPECT_EQ(saved, QStringList({"Caption=Sample", "ConnectFrame.laHost.Caption=Host",
                                  "aShowHelp.Caption=&Help", "aShowHelp.Hint=Help",
                                  "bGo.Caption=Go", "bGo.Hint=Starts it", "gbBox.Caption=Box",
                                  "laHost.Caption=Host"}));

    // Entries of controls that are gone, and of excluded ones, are dropped; the form's own
    // entries stay even with a dot in their value.
    source.WriteString(QStringLiteral("laGone.Caption"), QStringLiteral("x"));
    source.WriteString(QStringLiteral("Hint"), QStringLiteral("v1.2"));
    localizer->SetExcluded({QStringLiteral("bGo")});
    localizer->UpdateLanguageFiles(&form);
    source.SetSection(QStringLiteral("fmSample"));
    source.ReadSectionValues(saved);
    EXPECT_FALSE(saved.contains(QStringLiteral("laGone.Caption=x")));
    EXPECT_FALSE(saved.contains(QStringLiteral("bGo.Caption=Go")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Hint=v1.2")));
    EXPECT_TRUE(saved.contains(QStringLiteral("laHost.Caption=Host")));
    EXPECT_EQ(source.ActiveLanguage(), 0);
}
