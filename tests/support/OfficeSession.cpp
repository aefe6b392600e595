/*
 * Keeps one Python helper process, and through it one headless LibreOffice, alive across calls.
 * The constructor writes the helper script to a temporary folder and starts it; Convert and
 * Recalculate build a JSON command, and Call sends it as one line and waits for one line in reply.
 * Start failures are stored rather than thrown and come back as the error of each later call. The
 * destructor closes the helper's input, which makes it shut LibreOffice down.
 */
#include "tests/support/OfficeSession.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>


namespace testsupport {

namespace {

// The connection loop sleeps 0.1 s up to 1200 times, about two minutes, but gives up at once when
// soffice has exited. Each command gets exactly one reply line: exceptions become an error object,
// json.dumps escapes line breaks, and flush sends the line without delay. Documents are closed in
// finally blocks, so a failed command leaves none open. Cell keys are zero-based row and column,
// so B1 is "0,1". An error is tested before the cell type, since a failed formula would otherwise
// pass as a number or text.
const char *const kHelper = R"(
import json, os, subprocess, sys, time
import uno
from com.sun.star.beans import PropertyValue

profile, pipe = sys.argv[1], sys.argv[2]
office = subprocess.Popen(['soffice', '-env:UserInstallation=' + profile, '--headless',
                           '--invisible', '--norestore', '--nologo',
                           '--accept=pipe,name=%s;urp;' % pipe],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext(
    'com.sun.star.bridge.UnoUrlResolver', local)
context = None
for _ in range(1200):
    try:
        context = resolver.resolve('uno:pipe,name=%s;urp;StarOffice.ComponentContext' % pipe)
        break
    except Exception:
        if office.poll() is not None:
            break
        time.sleep(0.1)
if context is None:
    print(json.dumps({'error': 'LibreOffice did not start'}), flush=True)
    sys.exit(1)
desktop = context.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', context)

def prop(name, value):
    p = PropertyValue(); p.Name = name; p.Value = value; return p

def load(path):
    return desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)),
                                        '_blank', 0, (prop('Hidden', True),))

def recalc(path):
    doc = load(path)
    try:
        doc.calculateAll()
        sheets = []
        for i in range(doc.Sheets.Count):
            sheet = doc.Sheets.getByIndex(i)
            cursor = sheet.createCursor()
            cursor.gotoEndOfUsedArea(False)
            end = cursor.RangeAddress
            cells = {}
            for r in range(end.EndRow + 1):
                for c in range(end.EndColumn + 1):
                    cell = sheet.getCellByPosition(c, r)
                    kind = cell.Type.value
                    if kind == 'EMPTY':
                        continue
                    formula = cell.getFormula() if kind == 'FORMULA' else ''
                    if cell.getError() != 0:
                        value = ['e', cell.getString()]
                    elif kind == 'TEXT' or (kind == 'FORMULA' and cell.FormulaResultType2 == 2):
                        value = ['s', cell.getString()]
                    else:
                        value = ['n', cell.getValue()]
                    cells['%d,%d' % (r, c)] = value + [formula]
            sheets.append({'name': sheet.Name, 'cells': cells})
        return {'sheets': sheets}
    finally:
        doc.close(True)

for line in sys.stdin:
    command = json.loads(line)
    try:
        if command['op'] == 'convert':
            doc = load(command['source'])
            try:
                doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(command['target'])),
                               (prop('FilterName', command['filter']),))
            finally:
                doc.close(True)
            result = {}
        else:
            result = recalc(command['file'])
    except Exception as e:
        result = {'error': repr(e)}
    print(json.dumps(result), flush=True)
try:
    desktop.terminate()
except Exception:
    pass
try:
    office.wait(30)
except Exception:
    office.kill()
)";

} // namespace

// Members are destroyed in reverse order, so Helper goes before Folder and the script and profile
// stay on disk until the process object is gone.
struct OfficeSession::TPrivate
{
    QTemporaryDir Folder;
    QProcess Helper;
    QString StartError;
};

OfficeSession &OfficeSession::Get()
{
    static OfficeSession session;
    return session;
}

OfficeSession::OfficeSession() : d(std::make_unique<TPrivate>())
{
    const QString script = d->Folder.filePath(QStringLiteral("office.py"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(kHelper) < 0) {
        d->StartError = QStringLiteral("cannot write the helper script");
        return;
    }
    // Flushes the script to disk before Python opens it.
    file.close();
    // A private profile keeps this instance apart from a LibreOffice the user may have running.
    // The option takes a URL, not a path.
    const QString profile =
        QUrl::fromLocalFile(d->Folder.filePath(QStringLiteral("profile"))).toString();
    // The process id keeps test programs running at the same time from connecting to each other's
    // LibreOffice.
    const QString pipe = QStringLiteral("tw_office_%1").arg(QCoreApplication::applicationPid());
    // Stdout carries only the JSON replies; merged stderr text would break the line protocol.
    d->Helper.setProcessChannelMode(QProcess::SeparateChannels);
    d->Helper.start(QStringLiteral("/usr/bin/python3"), {script, profile, pipe});
    if (!d->Helper.waitForStarted(30000))
        d->StartError = QStringLiteral("python3 did not start: ") + d->Helper.errorString();
}

OfficeSession::~OfficeSession()
{
    if (d->Helper.state() == QProcess::NotRunning)
        return;
    // End of input ends the helper's read loop. It then allows LibreOffice 30 s to quit before
    // killing it, so the 60 s wait here must stay longer than that.
    d->Helper.closeWriteChannel();
    if (!d->Helper.waitForFinished(60000))
        d->Helper.kill();
}

// Commands and replies are matched by order alone, so a command may be sent only after the
// previous reply has been read.
QJsonObject OfficeSession::Call(const QJsonObject &command)
{
    if (!d->StartError.isEmpty())
        return QJsonObject{{QStringLiteral("error"), d->StartError}};
    d->Helper.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    // The first answer waits for LibreOffice to start.
    while (!d->Helper.canReadLine()) {
        // waitForReadyRead may return with part of a line, hence the loop. A timeout is handled
        // like a stopped helper: the stored error makes later calls fail at once, so a late reply
        // is never taken for the answer to another command.
        if (d->Helper.state() == QProcess::NotRunning || !d->Helper.waitForReadyRead(300000)) {
            const QString error = QStringLiteral("the LibreOffice helper stopped: ")
                                  + QString::fromUtf8(d->Helper.readAllStandardError());
            d->StartError = error;
            return QJsonObject{{QStringLiteral("error"), error}};
        }
    }
    return QJsonDocument::fromJson(d->Helper.readLine()).object();
}

QString OfficeSession::Convert(const QString &source, const QString &target,
                               const QString &filter)
{
    const QJsonObject r = Call(QJsonObject{{QStringLiteral("op"), QStringLiteral("convert")},
                                           {QStringLiteral("source"), source},
                                           {QStringLiteral("target"), target},
                                           {QStringLiteral("filter"), filter}});
    // A successful reply has no error key, and the missing value converts to an empty string.
    return r.value(QLatin1String("error")).toString();
}

QJsonObject OfficeSession::Recalculate(const QString &file)
{
    return Call(QJsonObject{{QStringLiteral("op"), QStringLiteral("recalc")},
                            {QStringLiteral("file"), file}});
}

} // namespace testsupport
