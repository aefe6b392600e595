/*
 * Runs a console program from start to end and turns failures into a message and a result code.
 * Run loads the options, reads the command line, opens the log and writes the banner before it
 * calls Execute; the log is closed again before any pause or viewer. The write helpers raise an
 * error when output is lost, and Run catches it. Key input polls the terminal and keeps one byte
 * that was read but not yet consumed.
 */
#include "runners/BaseConsoleProgram.h"

#include "core/storage/BaseOptions.h"
#include "core/system/BaseAppConsts.h"
#include "core/system/NamedTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <new>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

TBaseConsoleProgram::TBaseConsoleProgram(const QStringList &arguments) : m_arguments(arguments) {}

TBaseConsoleProgram::~TBaseConsoleProgram() = default;

// The slash switches match in either case, but "-log=" only in lower case: "/p" is a switch,
// "-LOG=x" is not. ParseCommandLine makes the same comparisons, so a new switch belongs in both.
bool TBaseConsoleProgram::IsSwitch(const QString &argument)
{
    for (const char *name : {"/P", "/A", "/O"})
        if (argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return argument.startsWith(QLatin1String("-log="));
}

void TBaseConsoleProgram::RaiseConsoleError(const QString &text) { throw EConsoleError(text); }

// ---- Run ----

ConsoleResultCode TBaseConsoleProgram::Run()
{
    m_resultMessage.clear();
    ConsoleResultCode result = crcError;
    try {
        // The order matters: the log's name comes from the command line, and the log must be open
        // before WriteMsg can put the load warning into it.
        LoadOptions();
        ParseCommandLine();
        OpenLog();
        WriteBanner();
        if (!m_options->LoadWarning().isEmpty())
            WriteMsg(m_options->LoadWarning());
        // Help counts as an interrupted run, not a success. Outside console mode the request is
        // ignored and Execute runs.
        if (ConsoleMode && m_helpRequested) {
            WriteLn(QString());
            PrintUsage();
            result = crcInterrupted;
        } else {
            result = Execute();
        }
    } catch (const std::exception &e) {
        result = crcError;
        const auto *error = dynamic_cast<const Exception *>(&e);
        // The program's own exceptions carry a ready text. The others only offer what(), whose
        // bytes are read in the local encoding.
        m_resultMessage = error ? error->Message()
            : dynamic_cast<const std::bad_alloc *>(&e)
            ? QStringLiteral("Not enough memory to go on (%1).").arg(QLatin1String(e.what()))
            : QString::fromLocal8Bit(e.what());
        // The failure may be the console or the log itself: writing the message must not
        // raise again out of Run.
        try {
            WriteLn(m_resultMessage);
        } catch (...) {
        }
        try {
            WriteLog(m_resultMessage);
        } catch (...) {
        }
    }
    // Closed before the viewer starts, so that it finds the complete file.
    CloseLog();
    if (ConsoleMode) {
        if (m_pause) {
            // The run is over: a console that cannot be written only loses the prompt.
            try {
                WriteLn(QString());
                WriteLn(GetNamedText(QStringLiteral("sPleasePressKey"),
                                     QStringLiteral("Press any key to continue . . .")));
            } catch (const std::exception &) {
            }
            ConsoleReadKey();
        }
        if (m_openLog && !m_logFileName.isEmpty() && QFileInfo::exists(m_logFileName))
            QProcess::startDetached(QStringLiteral("xdg-open"), {m_logFileName});
    }
    return result;
}

// The options object is made once and kept; a further run only loads it again.
void TBaseConsoleProgram::LoadOptions()
{
    if (!m_options)
        m_options = CreateOptions();
    m_options->Load();
}

// Expects the arguments without the program's name, since an empty list asks for help and item 0
// is tested for the help switches. All fields are reset first, so nothing is left from an earlier
// run. Arguments not known here are passed over.
void TBaseConsoleProgram::ParseCommandLine()
{
    const QString first = m_arguments.value(0);
    m_helpRequested = m_arguments.isEmpty() || first == QLatin1String("\\?")
                      || first == QLatin1String("\\h") || first == QLatin1String("-h");
    m_pause = false;
    m_logFileName.clear();
    m_append = false;
    m_openLog = false;
    for (const QString &argument : m_arguments) {
        if (argument.compare(QLatin1String("/P"), Qt::CaseInsensitive) == 0)
            m_pause = true;
        else if (argument.compare(QLatin1String("/A"), Qt::CaseInsensitive) == 0)
            m_append = true;
        else if (argument.compare(QLatin1String("/O"), Qt::CaseInsensitive) == 0)
            m_openLog = true;
        else if (argument.startsWith(QLatin1String("-log=")))
            m_logFileName = argument.mid(5);
    }
}

// ---- Log ----

void TBaseConsoleProgram::OpenLog()
{
    if (m_logFileName.isEmpty())
        return;
    OpenLogFile();
}

// The comparison must come before the open, because Truncate would empty the project file at once.
// A log that does not exist yet fails its stat and so passes.
void TBaseConsoleProgram::OpenLogFile()
{
    // The same file under another name (a link, "./p.xml") is the same device and inode.
    const QString input = InputFileName();
    struct stat logStat {};
    struct stat inputStat {};
    if (!input.isEmpty() && ::stat(QFile::encodeName(m_logFileName).constData(), &logStat) == 0
        && ::stat(QFile::encodeName(input).constData(), &inputStat) == 0
        && logStat.st_dev == inputStat.st_dev && logStat.st_ino == inputStat.st_ino)
        throw EConsoleError(QStringLiteral("The log file '%1' is the project file '%2'; name "
                                           "another log file.")
                                .arg(m_logFileName, input));
    // With "/A" a missing log is created: appending to nothing is the same as starting anew.
    auto file = std::make_unique<QFile>(m_logFileName);
    const QIODevice::OpenMode mode =
        m_append ? QIODevice::WriteOnly | QIODevice::Append
                 : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file->open(mode))
        throw EConsoleError(QStringLiteral("Cannot open the log file '%1'. %2")
                                .arg(m_logFileName, file->errorString()));
    // Handed over only after a successful open: m_log is either null or a file that can be
    // written.
    m_log = std::move(file);
}

void TBaseConsoleProgram::CloseLog() { m_log.reset(); }

// Does nothing without a log, so callers need not ask. Lines are UTF-8 with CR and LF at the end.
void TBaseConsoleProgram::WriteLog(const QString &line)
{
    if (!m_log)
        return;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // QFile buffers its writes, so a full disk may show only in the flush. Flushing each line also
    // keeps it if the program dies later.
    if (m_log->write(bytes) != bytes.size() || !m_log->flush())
        throw EConsoleError(QStringLiteral("Cannot write the log file '%1'. %2")
                                .arg(m_logFileName, m_log->errorString()));
}

// ---- Console ----

void TBaseConsoleProgram::WriteLn(const QString &line) { Write(line + QLatin1Char('\n')); }

// Flushes every time, so a lost output is noticed at the text that caused it.
void TBaseConsoleProgram::Write(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0)
        throw EConsoleError(QStringLiteral("Cannot write to the standard output."));
}

// The console comes first; if it fails, the error leaves before the log gets the line.
void TBaseConsoleProgram::WriteMsg(const QString &line)
{
    WriteLn(line);
    WriteLog(line);
}

void TBaseConsoleProgram::WriteBanner()
{
    if (TAppConstsClass consts = GetAppConsts()) {
        WriteLn(consts->GetTitle() + QLatin1Char(' ') + GetAppVersionText());
        WriteLn(FormatNamedText(QStringLiteral("sCopyrightFmt"),
                                QStringLiteral("Copyright (c) %s. All rights reserved."),
                                {consts->GetCompany().GetCompanyName()}));
    }
    WriteLn(QString());
}

namespace {

/// The character of a key press read but not consumed yet; -1 for none. Used only on the
/// program's thread.
int s_pendingKey = -1;

} // namespace

// Looks for a key without waiting and without consuming it: the byte stays in s_pendingKey for
// ConsoleReadKey. Input that is not a terminal never has a key.
bool TBaseConsoleProgram::ConsoleKeyPressed()
{
    if (s_pendingKey >= 0)
        return true;
    if (!isatty(STDIN_FILENO))
        return false;
    // One key without a line end and without echo: the terminal in non-canonical mode for
    // one read that does not wait.
    termios saved {};
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    termios raw = saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    // With both values 0 a read returns at once, with 0 bytes when no key is waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // Unsigned, so a byte such as 0xE4 becomes 228 and not a negative number that would look like
    // no key.
    unsigned char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    // Restored right after the read, before the result is looked at, so the user's terminal does
    // not stay without echo.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (n == 1)
        s_pendingKey = c;
    return s_pendingKey >= 0;
}

int TBaseConsoleProgram::ConsoleReadKey()
{
    // Without a terminal no key could ever arrive and the loop below would not end, so 255 is
    // returned instead.
    if (s_pendingKey < 0 && !isatty(STDIN_FILENO))
        return 255;
    while (!ConsoleKeyPressed())
        usleep(10000);
    const int key = s_pendingKey;
    s_pendingKey = -1;
    return key;
}
