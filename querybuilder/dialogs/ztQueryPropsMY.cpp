/*
 * Lets the user edit the MySQL parts of one SELECT block on three tabs: options and GROUP BY, the
 * INTO file clause, and LIMIT with locking. LoadFromObject finds the MySQL extenders of the block
 * and of its GROUP BY list, keeps plain pointers to them and fills the controls; SaveToObject
 * writes back through these pointers and does nothing without the block's extender. The string
 * settings of the INTO tab appear in the edits with backslash escapes, so they go through
 * ReadEscaped and ShowEscaped on their way between edit and tree. Small click handlers grey the
 * controls that depend on others, and they call one another from the outer setting to the inner
 * one.
 */
#include "querybuilder/dialogs/ztQueryPropsMY.h"

#include "querybuilder/dialogs/DialogParts.h"

#include "querybuilder/control/ztQBSelectList.h"
#include "querybuilder/control/ztQBUnionSubQuery.h"
#include "querybuilder/core/ztASTTokens.h"
#include "querybuilder/core/ztExpressions.h"
#include "querybuilder/core/ztSQLContext.h"
#include "querybuilder/core/ztStatements.h"
#include "querybuilder/dialects/mysql/ztMYSQLSynProvider.h"
#include "querybuilder/ui/ztQBLocalizerForm.h"

#include "core/system/CoreExceptions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace Qb {

using namespace FormParts;

namespace {

/// The value of a MySQL string literal (its SQL text with the enclosing quotes).
QString LiteralValue(const QString &sqlText)
{
    // Text that does not open with a quote is returned unchanged. Otherwise the first and last
    // characters are cut off, so the literal is expected to be closed.
    if (sqlText.size() < 2 || (sqlText[0] != QLatin1Char('\'') && sqlText[0] != QLatin1Char('"')))
        return sqlText;
    const QChar quote = sqlText[0];
    QString body = sqlText.mid(1, sqlText.size() - 2);
    // Doubled quotes are joined before the escapes are read. For 'it''s\t' the body is it''s\t,
    // then it's\t, and finally it's followed by a real tab.
    body.replace(QString(2, quote), QString(quote));
    return TztQueryPropsMYForm::ReadEscaped(body);
}

TastTokenString *Literal(TztBaseSQLContext *context, const QString &value)
{
    // Builds the literal in single quotes, whichever quotes the loaded one had. ShowEscaped puts a
    // backslash before quotes and backslashes in the value, so it's becomes 'it\'s' and the
    // literal does not end early. The caller has to hand the new node to the tree.
    return new TastTokenString(context, QLatin1Char('\'')
                                            + TztQueryPropsMYForm::ShowEscaped(value)
                                            + QLatin1Char('\''));
}

} // namespace

// Turns a plain value into its escaped form, used both for the edits and for the SQL text. It is
// undone by ReadEscaped, so an escape added here needs its counterpart there. Double quotes are
// left alone because Literal encloses the text in single quotes.
QString TztQueryPropsMYForm::ShowEscaped(const QString &value)
{
    QString shown;
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case '\\': shown += QStringLiteral("\\\\"); break;
        case '\'': shown += QStringLiteral("\\'"); break;
        case '\t': shown += QStringLiteral("\\t"); break;
        case '\n': shown += QStringLiteral("\\n"); break;
        case '\r': shown += QStringLiteral("\\r"); break;
        case '\b': shown += QStringLiteral("\\b"); break;
        case 0: shown += QStringLiteral("\\0"); break;
        case 0x1A: shown += QStringLiteral("\\Z"); break;
        // Other characters pass unchanged. The two characters \% come out as \\%, which
        // ReadEscaped turns back into \%.
        default: shown += ch;
        }
    }
    return shown;
}

// Turns escaped text into the plain value, one escape at a time from left to right.
QString TztQueryPropsMYForm::ReadEscaped(const QString &shown)
{
    QString value;
    for (int i = 0; i < shown.size(); ++i) {
        const QChar ch = shown[i];
        // A backslash at the very end has nothing to escape and is kept as a plain character.
        if (ch != QLatin1Char('\\') || i + 1 == shown.size()) {
            value += ch;
            continue;
        }
        // Steps over the escaped character so that it is not examined again: \\t gives a backslash
        // and the letter t, not a tab.
        const QChar next = shown[++i];
        switch (next.unicode()) {
        case 't': value += QLatin1Char('\t'); break;
        case 'n': value += QLatin1Char('\n'); break;
        case 'r': value += QLatin1Char('\r'); break;
        case 'b': value += QLatin1Char('\b'); break;
        case '0': value += QChar(0); break;
        case 'Z': value += QChar(0x1A); break;
        // The server keeps these two escaped (they matter to LIKE only).
        case '%':
        case '_': value += ch; value += next; break;
        default: value += next;
        }
    }
    return value;
}

TztQueryPropsMYForm::TztQueryPropsMYForm(QWidget *parent) : TztQBPropertiesForm(parent)
{
    setObjectName(QStringLiteral("TztQueryPropsMYForm"));
    setWindowTitle(QStringLiteral("Query Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_pcMain = new QTabWidget(this);
    m_pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(m_pcMain);

    // General
    auto *tsOptions = new QWidget(m_pcMain);
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    auto *general = new QVBoxLayout(tsOptions);
    QGroupBox *options = Group(tsOptions, "gbOptions", QStringLiteral("Options"));
    auto *grid = new QGridLayout(options);
    m_cbHighPriority = Check(options, "cbHighPriority", QStringLiteral("HIGH_PRIORITY"));
    m_cbStraightJoin = Check(options, "cbStraightJoin", QStringLiteral("STRAIGHT_JOIN"));
    m_cbBigResult = Check(options, "cbBigResult", QStringLiteral("SQL_BIG_RESULT"));
    m_cbBufferResult = Check(options, "cbBufferResult", QStringLiteral("SQL_BUFFER_RESULT"));
    m_cbSmallResult = Check(options, "cbSmallResult", QStringLiteral("SQL_SMALL_RESULT"));
    m_cbCalcFoundRows = Check(options, "cbCalcFoundRows", QStringLiteral("SQL_CALC_FOUND_ROWS"));
    m_cbCacheOp = Check(options, "cbCacheOp", QStringLiteral("Cache Option:"));
    m_rbCache = Radio(options, "rbCache", QStringLiteral("SQL_CACHE"));
    m_rbNoCache = Radio(options, "rbNoCache", QStringLiteral("SQL_NO_CACHE"));
    // Qt makes radio buttons with the same parent exclude one another. The three pairs in this
    // dialog therefore need separate parents, and a further radio button in this box would join
    // the cache pair.
    m_rbCache->setChecked(true);
    grid->addWidget(m_cbHighPriority, 0, 0);
    grid->addWidget(m_cbStraightJoin, 1, 0);
    grid->addWidget(m_cbBigResult, 2, 0);
    grid->addWidget(m_cbBufferResult, 0, 1);
    grid->addWidget(m_cbSmallResult, 1, 1);
    grid->addWidget(m_cbCalcFoundRows, 2, 1);
    grid->addWidget(m_cbCacheOp, 3, 0);
    auto *cache = new QHBoxLayout;
    cache->addWidget(m_rbCache);
    cache->addWidget(m_rbNoCache);
    grid->addLayout(cache, 3, 1);
    general->addWidget(options);
    QGroupBox *groupBy = Group(tsOptions, "gbGroupBy", QStringLiteral("GROUP BY"));
    auto *groupLayout = new QVBoxLayout(groupBy);
    m_cbGroupByWithRollup = Check(groupBy, "cbGroupByWithRollup", QStringLiteral("WITH ROLLUP"));
    groupLayout->addWidget(m_cbGroupByWithRollup);
    general->addWidget(groupBy);
    general->addStretch();
    m_pcMain->addTab(tsOptions, QStringLiteral("General"));

    // INTO clause
    m_tsSelectInto = new QWidget(m_pcMain);
    m_tsSelectInto->setObjectName(QStringLiteral("tsSelectInto"));
    auto *intoGrid = new QGridLayout(m_tsSelectInto);
    m_cbInto = Check(m_tsSelectInto, "cbInto", QStringLiteral("INTO"));
    m_eFileName = Edit(m_tsSelectInto, "eFileName", QStringLiteral("filename.dat"));
    m_rbDumpFile = Radio(m_tsSelectInto, "rbDumpFile", QStringLiteral("DUMPFILE"));
    m_rbOutFile = Radio(m_tsSelectInto, "rbOutFile", QStringLiteral("OUTFILE"));
    m_rbOutFile->setChecked(true);
    auto *kind = new QHBoxLayout;
    kind->addWidget(m_rbOutFile);
    kind->addWidget(m_rbDumpFile);
    kind->addStretch();
    intoGrid->addWidget(m_cbInto, 0, 0);
    intoGrid->addLayout(kind, 0, 1, 1, 2);
    intoGrid->addWidget(m_eFileName, 1, 0, 1, 3);
    intoGrid->addWidget(Label(m_tsSelectInto, "lFields", QStringLiteral("FIELDS")), 2, 0);
    m_cbFTerminated = Check(m_tsSelectInto, "cbFTerminated", QStringLiteral("TERMINATED BY"));
    // The prefilled texts are in escaped form: this edit shows a backslash and a t, meaning one
    // tab, and the two backslashes of eFEsc mean one.
    m_eFTerm = Edit(m_tsSelectInto, "eFTerm", QStringLiteral("\\t"));
    m_cbFEnclosed = Check(m_tsSelectInto, "cbFEnclosed", QStringLiteral("ENCLOSED BY"));
    m_eFEnc = Edit(m_tsSelectInto, "eFEnc");
    m_cbFEnclosedOpt = Check(m_tsSelectInto, "cbFEnclosedOpt", QStringLiteral("OPTIONALLY"));
    m_cbFEscaped = Check(m_tsSelectInto, "cbFEscaped", QStringLiteral("ESCAPED BY"));
    m_eFEsc = Edit(m_tsSelectInto, "eFEsc", QStringLiteral("\\\\"));
    intoGrid->addWidget(m_cbFTerminated, 3, 0);
    intoGrid->addWidget(m_eFTerm, 3, 1);
    intoGrid->addWidget(m_cbFEnclosed, 4, 0);
    intoGrid->addWidget(m_eFEnc, 4, 1);
    intoGrid->addWidget(m_cbFEnclosedOpt, 4, 2);
    intoGrid->addWidget(m_cbFEscaped, 5, 0);
    intoGrid->addWidget(m_eFEsc, 5, 1);
    intoGrid->addWidget(Label(m_tsSelectInto, "lLines", QStringLiteral("LINES")), 6, 0);
    m_cbRStarting = Check(m_tsSelectInto, "cbRStarting", QStringLiteral("STARTING BY"));
    m_eRStart = Edit(m_tsSelectInto, "eRStart");
    m_cbRTerminated = Check(m_tsSelectInto, "cbRTerminated", QStringLiteral("TERMINATED BY"));
    m_eRTerm = Edit(m_tsSelectInto, "eRTerm", QStringLiteral("\\n"));
    intoGrid->addWidget(m_cbRStarting, 7, 0);
    intoGrid->addWidget(m_eRStart, 7, 1);
    intoGrid->addWidget(m_cbRTerminated, 8, 0);
    intoGrid->addWidget(m_eRTerm, 8, 1);
    intoGrid->setRowStretch(9, 1);
    m_pcMain->addTab(m_tsSelectInto, QStringLiteral("INTO Clause"));

    // LIMIT & LOCK
    auto *tsLock = new QWidget(m_pcMain);
    tsLock->setObjectName(QStringLiteral("tsLock"));
    auto *lockGrid = new QGridLayout(tsLock);
    m_cbLimit = Check(tsLock, "cbLimit", QStringLiteral("LIMIT"));
    m_eLimit = Edit(tsLock, "eLimit", QStringLiteral("0"));
    m_cbOffset = Check(tsLock, "cbOffset", QStringLiteral("OFFSET"));
    m_eOffset = Edit(tsLock, "eOffset", QStringLiteral("0"));
    m_cbLock = Check(tsLock, "cbLock", QStringLiteral("LOCK"));
    m_rbLockForUpdate = Radio(tsLock, "rbLockForUpdate", QStringLiteral("FOR UPDATE"));
    m_rbLockInShareMode = Radio(tsLock, "rbLockInShareMode", QStringLiteral("IN SHARE MODE"));
    m_rbLockForUpdate->setChecked(true);
    lockGrid->addWidget(m_cbLimit, 0, 0);
    lockGrid->addWidget(m_eLimit, 0, 1);
    lockGrid->addWidget(m_cbOffset, 1, 0);
    lockGrid->addWidget(m_eOffset, 1, 1);
    lockGrid->addWidget(m_cbLock, 2, 0);
    lockGrid->addWidget(m_rbLockForUpdate, 2, 1);
    lockGrid->addWidget(m_rbLockInShareMode, 3, 1);
    lockGrid->setRowStretch(4, 1);
    // Qt takes a single ampersand in a tab title as a shortcut mark; the doubled one is displayed
    // as one ampersand.
    m_pcMain->addTab(tsLock, QStringLiteral("LIMIT && LOCK"));

    QWidget *buttons = Panel(this, "pButtons");
    OkCancel(this, buttons);
    layout->addWidget(buttons);

    connect(m_cbCacheOp, &QCheckBox::toggled, this, [this] { cbCacheOpClick(); });
    connect(m_cbInto, &QCheckBox::toggled, this, [this] { cbIntoClick(); });
    // One connection serves the pair, since choosing DUMPFILE unticks OUTFILE and so emits this
    // signal too.
    connect(m_rbOutFile, &QRadioButton::toggled, this, [this] { rbOutFileClick(); });
    for (QCheckBox *box :
         {m_cbFTerminated, m_cbFEnclosed, m_cbFEscaped, m_cbRStarting, m_cbRTerminated})
        connect(box, &QCheckBox::toggled, this, [this] { FieldsClick(); });
    connect(m_cbLimit, &QCheckBox::toggled, this, [this] { cbLimitClick(); });
    connect(m_cbOffset, &QCheckBox::toggled, this, [this] { cbOffsetClick(); });
    connect(m_cbLock, &QCheckBox::toggled, this, [this] { cbLockClick(); });
    // These calls set the starting enabled states. The handlers for OUTFILE, the FIELDS and LINES
    // parts and OFFSET are not listed because cbIntoClick and cbLimitClick lead to them.
    cbCacheOpClick();
    cbIntoClick();
    cbLimitClick();
    cbLockClick();

    m_localizer = std::make_unique<TztQBLocalizerForm>(this);
    m_localizer->Properties =
        QStringList{"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption"};
    m_localizer->Loaded();
}

TztQueryPropsMYForm::~TztQueryPropsMYForm() = default;

bool TztQueryPropsMYForm::IntoPageShown() const
{
    // indexOf gives -1 once the tab is taken out. removeTab does not delete the page, so its
    // controls can still be used and the page can be inserted again.
    return m_pcMain->indexOf(m_tsSelectInto) >= 0;
}

void TztQueryPropsMYForm::cbCacheOpClick()
{
    m_rbCache->setEnabled(m_cbCacheOp->isChecked());
    m_rbNoCache->setEnabled(m_cbCacheOp->isChecked());
}

void TztQueryPropsMYForm::cbIntoClick()
{
    const bool on = m_cbInto->isChecked();
    m_rbOutFile->setEnabled(on);
    m_rbDumpFile->setEnabled(on);
    m_eFileName->setEnabled(on);
    // Runs last because rbOutFileClick looks at whether the OUTFILE button is enabled, which was
    // just set above.
    rbOutFileClick();
}

void TztQueryPropsMYForm::rbOutFileClick()
{
    // The FIELDS and LINES parts belong to OUTFILE. Testing isEnabled() too turns them off when
    // INTO itself is unticked, although OUTFILE stays selected.
    const bool outFile = m_rbOutFile->isChecked() && m_rbOutFile->isEnabled();
    for (QCheckBox *box :
         {m_cbFTerminated, m_cbFEnclosed, m_cbFEscaped, m_cbRStarting, m_cbRTerminated})
        box->setEnabled(outFile);
    FieldsClick();
}

void TztQueryPropsMYForm::FieldsClick()
{
    // A greyed box keeps its tick, so the tick alone is not enough. With INTO off and TERMINATED
    // BY still ticked, the box is disabled and its edit has to follow.
    auto active = [](QCheckBox *box) { return box->isChecked() && box->isEnabled(); };
    m_eFTerm->setEnabled(active(m_cbFTerminated));
    m_eFEnc->setEnabled(active(m_cbFEnclosed));
    m_cbFEnclosedOpt->setEnabled(active(m_cbFEnclosed));
    m_eFEsc->setEnabled(active(m_cbFEscaped));
    m_eRStart->setEnabled(active(m_cbRStarting));
    m_eRTerm->setEnabled(active(m_cbRTerminated));
}

void TztQueryPropsMYForm::cbLimitClick()
{
    m_eLimit->setEnabled(m_cbLimit->isChecked());
    m_cbOffset->setEnabled(m_cbLimit->isChecked());
    // Follows the change to the OFFSET box, whose enabled state cbOffsetClick reads. Unticking
    // LIMIT thus greys the OFFSET edit even while OFFSET is ticked.
    cbOffsetClick();
}

void TztQueryPropsMYForm::cbOffsetClick()
{
    m_eOffset->setEnabled(m_cbOffset->isChecked() && m_cbOffset->isEnabled());
}

void TztQueryPropsMYForm::cbLockClick()
{
    m_rbLockForUpdate->setEnabled(m_cbLock->isChecked());
    m_rbLockInShareMode->setEnabled(m_cbLock->isChecked());
}

void TztQueryPropsMYForm::LoadFromObject()
{
    auto *member = dynamic_cast<TztUnionSubQuery *>(EditedObject());
    TSQLSubQuerySelectExpression *block = member ? member->SelectNode() : nullptr;
    m_extender = block ? block->ExtenderAs<TMYSQLSubQuerySelectExpressionExtender>() : nullptr;
    // The GROUP BY extender is optional. Without it WITH ROLLUP shows as unticked and is not
    // written on save.
    TSQLGroupByList *groupBy = member ? member->SelectList()->GroupByNode() : nullptr;
    m_groupBy = groupBy ? groupBy->ExtenderAs<TMYSQLGroupByListExtender>() : nullptr;
    if (!m_extender)
        return;
    auto *provider = dynamic_cast<TztMYSQLSyntaxProvider *>(Context()->SyntaxProvider());
    TMYSQLSubQuerySelectExpressionExtender *e = m_extender;

    m_cbHighPriority->setChecked(e->HasOption(msoHighPriority));
    m_cbStraightJoin->setChecked(e->HasOption(msoStraightJoin));
    m_cbSmallResult->setChecked(e->HasOption(msoSmallResult));
    m_cbBigResult->setChecked(e->HasOption(msoBigResult));
    m_cbBufferResult->setChecked(e->HasOption(msoBufferResult));
    m_cbCalcFoundRows->setChecked(e->HasOption(msoCalcFoundRows));
    // The box is greyed for version numbers up to 40000 and when the provider is not a MySQL one.
    // Its tick still shows what the block holds.
    m_cbCalcFoundRows->setEnabled(provider && provider->ServerVersionNumber() > 40000);

    // Two separate options in the tree share one box here. When neither is set, the box is cleared
    // and the radio buttons keep their last choice.
    m_cbCacheOp->setChecked(e->HasOption(msoCache) || e->HasOption(msoNoCache));
    cbCacheOpClick();
    // Radio buttons of one group: checking one unchecks the other.
    if (e->HasOption(msoCache))
        m_rbCache->setChecked(true);
    else if (e->HasOption(msoNoCache))
        m_rbNoCache->setChecked(true);

    // The provider can rule out the INTO clause. The tab is then removed, and SaveToObject, which
    // asks IntoPageShown, leaves the block without such a clause.
    if (provider && provider->DenyIntoClause()) {
        if (IntoPageShown())
            m_pcMain->removeTab(m_pcMain->indexOf(m_tsSelectInto));
    } else {
        // Tested first because a load may follow one that left the tab in place. Position 1
        // returns it to its place between the other two tabs.
        if (!IntoPageShown())
            m_pcMain->insertTab(1, m_tsSelectInto, QStringLiteral("INTO Clause"));
        m_cbInto->setChecked(e->IntoClause != nullptr);
        cbIntoClick();
        if (TMYSQLSelectIntoFile *into = e->IntoClause) {
            if (auto *out = dynamic_cast<TMYSQLSelectIntoOutfile *>(into)) {
                m_rbOutFile->setChecked(true);
                // Enables the five boxes before they are filled; a button that was already
                // selected would emit no signal.
                rbOutFileClick();
                // Ties together the box, the edit and the tree node of each optional string, so
                // that one loop can fill them.
                const struct
                {
                    QCheckBox *Box;
                    QLineEdit *Edit;
                    TastTokenString *Node;
                } parts[] = {{m_cbFTerminated, m_eFTerm, out->FieldsTerminatedBy},
                             {m_cbFEnclosed, m_eFEnc, out->FieldsEnclosedBy},
                             {m_cbFEscaped, m_eFEsc, out->FieldsEscapedBy},
                             {m_cbRStarting, m_eRStart, out->LinesStartingBy},
                             {m_cbRTerminated, m_eRTerm, out->LinesTerminatedBy}};
                for (const auto &part : parts) {
                    part.Box->setChecked(part.Node != nullptr);
                    // A node with the text '\t' is read as one tab and displayed as \t again.
                    // Where the clause has no such string, the edit is emptied and its prefilled
                    // text is lost, except that ESCAPED BY goes back to its two backslashes.
                    part.Edit->setText(part.Node ? ShowEscaped(LiteralValue(part.Node->Text()))
                                       : part.Edit == m_eFEsc ? QStringLiteral("\\\\")
                                                              : QString());
                }
                m_cbFEnclosedOpt->setChecked(out->FieldsOptionallyEnclosed);
            } else {
                m_rbDumpFile->setChecked(true);
                rbOutFileClick();
            }
            // File names are shown escaped like the other strings, so the value C:\data appears as
            // C:\\data. The same holds for typing: a single backslash before a t would be read as
            // a tab.
            if (into->FileName)
                m_eFileName->setText(ShowEscaped(LiteralValue(into->FileName->Text())));
        }
    }

    m_cbGroupByWithRollup->setChecked(m_groupBy && m_groupBy->WithRollup);

    TSQLLimit *limit = e->Limit;
    m_cbLimit->setChecked(limit != nullptr);
    cbLimitClick();
    if (limit) {
        m_eLimit->setText(QString::number(limit->RowLimit));
        // A limit with an offset is recognised by its class. For LIMIT 10 OFFSET 5 both boxes are
        // ticked and the edits read "10" and "5"; a plain limit leaves the OFFSET edit's text
        // alone.
        auto *withOffset = dynamic_cast<TSQLOffsetLimit *>(limit);
        m_cbOffset->setChecked(withOffset != nullptr);
        cbOffsetClick();
        if (withOffset)
            m_eOffset->setText(QString::number(withOffset->RowOffset));
    }

    m_cbLock->setChecked(e->LockMode != mlmNone);
    cbLockClick();
    // With no lock set, neither branch applies and the radio buttons keep their last choice,
    // greyed by cbLockClick.
    if (e->LockMode == mlmForUpdate)
        m_rbLockForUpdate->setChecked(true);
    else if (e->LockMode == mlmLockInShareMode)
        m_rbLockInShareMode->setChecked(true);
    // Opens the dialog on the first tab, even if another was in front at an earlier load.
    m_pcMain->setCurrentIndex(0);
    adjustSize();
}

void TztQueryPropsMYForm::ValidateInput()
{
    // LIMIT and OFFSET are the inputs checked here. With LIMIT unticked an OFFSET has no meaning
    // and is skipped, just as in SaveToObject.
    if (!m_cbLimit->isChecked())
        return;
    // The same conversion that SaveToObject uses; its result is dropped.
    DialogParts::LimitOrOffset(m_eLimit->text());
    if (m_cbOffset->isChecked())
        DialogParts::LimitOrOffset(m_eOffset->text());
}

void TztQueryPropsMYForm::SaveToObject()
{
    TMYSQLSubQuerySelectExpressionExtender *e = m_extender;
    if (!e)
        return;
    TztBaseSQLContext *c = Context();
    e->SetOption(msoHighPriority, m_cbHighPriority->isChecked());
    e->SetOption(msoBigResult, m_cbBigResult->isChecked());
    e->SetOption(msoBufferResult, m_cbBufferResult->isChecked());
    e->SetOption(msoStraightJoin, m_cbStraightJoin->isChecked());
    e->SetOption(msoSmallResult, m_cbSmallResult->isChecked());
    e->SetOption(msoCalcFoundRows, m_cbCalcFoundRows->isChecked());
    const bool cache = m_cbCacheOp->isChecked();
    // Both cache options are written on every save, so the one not chosen is cleared. With the box
    // unticked both are switched off.
    e->SetOption(msoCache, cache && m_rbCache->isChecked());
    e->SetOption(msoNoCache, cache && m_rbNoCache->isChecked());

    // The clause is built anew from the controls and the old one is dropped, so switching between
    // OUTFILE and DUMPFILE needs no conversion. An unticked box or a removed tab leaves it null.
    e->IntoClause = nullptr;
    if (IntoPageShown() && m_cbInto->isChecked()) {
        TMYSQLSelectIntoFile *into;
        if (m_rbOutFile->isChecked()) {
            auto *out = new TMYSQLSelectIntoOutfile(c);
            // Gives null for an unticked box, which leaves that part out of the clause. Otherwise
            // the text is unescaped and then escaped again by Literal, so it is stored in one
            // uniform form: a typed \q ends up as 'q'.
            auto part = [&](QCheckBox *box, QLineEdit *edit) {
                return box->isChecked() ? Literal(c, ReadEscaped(edit->text())) : nullptr;
            };
            out->FieldsTerminatedBy = part(m_cbFTerminated, m_eFTerm);
            out->FieldsEnclosedBy = part(m_cbFEnclosed, m_eFEnc);
            out->FieldsEscapedBy = part(m_cbFEscaped, m_eFEsc);
            out->LinesStartingBy = part(m_cbRStarting, m_eRStart);
            out->LinesTerminatedBy = part(m_cbRTerminated, m_eRTerm);
            out->FieldsOptionallyEnclosed = m_cbFEnclosedOpt->isChecked();
            into = out;
        } else {
            into = new TMYSQLSelectIntoDumpFile(c);
        }
        // Common to both kinds of file clause, and written even when the name is empty.
        into->FileName = Literal(c, ReadEscaped(m_eFileName->text()));
        e->IntoClause = into;
    }

    if (m_groupBy)
        m_groupBy->WithRollup = m_cbGroupByWithRollup->isChecked();

    if (m_cbLimit->isChecked()) {
        TSQLLimit *limit = e->Limit;
        if (m_cbOffset->isChecked()) {
            // A limit node that already carries an offset is reused, whatever its exact class. A
            // missing or plain one is replaced.
            if (!dynamic_cast<TSQLOffsetLimit *>(limit))
                e->Limit = new TSQLLimitOffset(c);
            // Goes through e->Limit again because the local pointer may refer to the node that was
            // just replaced. The cast holds since the lines above ensure a node with an offset.
            static_cast<TSQLOffsetLimit *>(e->Limit.Get())->RowOffset =
                DialogParts::LimitOrOffset(m_eOffset->text());
        } else if (!limit || typeid(*limit) != typeid(TSQLLimit)) {
            // The exact class is compared because nodes with an offset are limits too. If LIMIT 10
            // OFFSET 5 was loaded and OFFSET is then unticked, typeid differs, a plain limit
            // replaces the node and the offset is gone.
            e->Limit = new TSQLLimit(c);
        }
        // Set after the node has been chosen, so that the count lands in the node that stays. It
        // applies to both kinds of limit.
        e->Limit->RowLimit = DialogParts::LimitOrOffset(m_eLimit->text());
    } else {
        e->Limit = nullptr;
    }

    // The box outranks the radio buttons, which keep a selection while greyed. Testing them first
    // would store a lock the user had switched off.
    if (!m_cbLock->isChecked())
        e->LockMode = mlmNone;
    else if (m_rbLockForUpdate->isChecked())
        e->LockMode = mlmForUpdate;
    else if (m_rbLockInShareMode->isChecked())
        e->LockMode = mlmLockInShareMode;
    else
        e->LockMode = mlmNone;
}

} // namespace Qb
