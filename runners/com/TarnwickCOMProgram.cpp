#include "runners/com/TarnwickCOMProgram.h"

#include "writers/BaseExportEngine.h"
#include "core/engine/ExportClasses.h"
#include "core/project/ProjectClasses.h"
#include "core/sql/uTokenizer.h"
#include "core/system/NamedTexts.h"

namespace {

const QString NameQuotes = QStringLiteral("\"");
const QString ValueQuotes = QStringLiteral("\"'");

/// A token that can stand for a name or a value: a word or a quoted text. A symbol there (the
/// "-" of an unquoted negative number, a second "=") or a comment is a fault, not a value.
bool IsNameOrValue(const TToken *token)
{
    return !token->HasKind(tokEnd) && !token->HasKind(tokSymbol)
           && !token->HasKind(tokComment);
}

} // namespace

TTarnwickCOMProgram::TTarnwickCOMProgram() : TExportConsoleProgram(QStringList())
{
    ConsoleMode = false;
}

TTarnwickCOMProgram::~TTarnwickCOMProgram() = default;

ConsoleResultCode TTarnwickCOMProgram::RunProject(const QString &projectFile,
                                                  const QString &logFile,
                                                  const QString &queryParams)
{
    SetProjectFileName(projectFile);
    SetLogFileName(logFile);
    m_queryParams = queryParams;
    return Run();
}

std::unique_ptr<TBaseOptions> TTarnwickCOMProgram::CreateOptions()
{
    auto options = std::make_unique<TExportOptions>();
    options->SetProgramFolder(ProgramFolder);
    return options;
}

// ---- Output ----

void TTarnwickCOMProgram::WriteLn(const QString &line)
{
    if (OnWriteMsg)
        OnWriteMsg(line);
}

void TTarnwickCOMProgram::Write(const QString &text)
{
    if (OnWriteMsg)
        OnWriteMsg(text);
}

void TTarnwickCOMProgram::WriteSummary(const QString &summary)
{
    // One event for the whole summary; the log gets the same bytes as the console program's.
    WriteMsg(QStringLiteral("\r\n") + summary);
}

void TTarnwickCOMProgram::ProgressEvent(const TExportProgressEvent &event)
{
    TExportConsoleProgram::ProgressEvent(event);
    const TExportedObjectInfo *object = ExportObject(event.ObjectIndex());
    if (!object)
        return;
    switch (event.State()) {
    case epsPreparing:
        if (OnStartObject)
            OnStartObject(object->TableName);
        break;
    case epsFailed:
    case epsCompleted:
    case epsAborted:
        if (OnFinishObject)
            OnFinishObject(object->TableName);
        break;
    default:
        break;
    }
}

// ---- Query parameters ----

void TTarnwickCOMProgram::ApplyQueryParams()
{
    TSQLTokenizer tokenizer(false, false);
    tokenizer.SetText(m_queryParams);
    for (const TToken *token = tokenizer.Token(); !token->HasKind(tokEnd);
         token = tokenizer.NextToken()) {
        if (token->Text() == QLatin1String("-"))
            ReadQueryParam(tokenizer);
    }
}

void TTarnwickCOMProgram::ReadQueryParam(TTokenizer &tokenizer)
{
    // Positions count from 1; a token's blanks stand before its position.
    const qsizetype start = tokenizer.Token()->Position() - 1;
    const TToken *token = nullptr;
    auto fail = [&] {
        const qsizetype at = token->HasKind(tokEnd)
                                 ? m_queryParams.size()
                                 : token->Position() - 1 - token->Blanks().size() + 1;
        throw Exception(FormatNamedText(QStringLiteral("sInvalidCommandLineParam"),
                                        QStringLiteral("Invalid parameter %s"),
                                        {m_queryParams.mid(start, at - start)}));
    };
    // The next token, which must follow without blanks and be accepted by \a accept.
    auto next = [&](auto accept) {
        token = tokenizer.NextToken();
        if (!token->Blanks().isEmpty() || !accept(token))
            fail();
        return token->Text();
    };
    auto symbol = [](const char *text) {
        return [text](const TToken *t) { return t->Text() == QLatin1String(text); };
    };

    QString queryName;
    QString paramName = next(IsNameOrValue);
    if (tokenizer.PeekToken()->Text() == QLatin1String(".")
        && tokenizer.PeekToken()->Blanks().isEmpty()) {
        next(symbol("."));
        queryName = paramName;
        paramName = next(IsNameOrValue);
    }
    next(symbol("="));
    const QString value = next(IsNameOrValue);
    ParseQueryParam(Project(), UnquoteParamText(queryName, NameQuotes),
                    UnquoteParamText(paramName, NameQuotes),
                    UnquoteParamText(value, ValueQuotes));
}
