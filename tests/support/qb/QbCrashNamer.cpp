#include "QbCrashNamer.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

// Present only in a sanitizer build: called before a sanitizer's report ends the program.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace qbtest {

namespace {

// Written before the statement runs, read only from a signal handler: a fixed buffer, no
// allocation there.
char g_statement[4096];
volatile std::sig_atomic_t g_armed = 0;
struct sigaction g_previous[5];
const int kSignals[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
bool g_installed = false;

void SayStatement()
{
    if (!g_armed)
        return;
    g_armed = 0;
    static const char prefix[] = "\ncrashed on: ";
    ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = write(STDERR_FILENO, g_statement, std::strlen(g_statement));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
}

void OnSignal(int signal, siginfo_t *info, void *context)
{
    SayStatement();
    for (int i = 0; i < 5; ++i) {
        if (kSignals[i] != signal)
            continue;
        // The handler that was there (a sanitizer's, which reports the fault) goes on from here.
        if ((g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_sigaction) {
            g_previous[i].sa_sigaction(signal, info, context);
            return;
        }
        sigaction(signal, &g_previous[i], nullptr);
        raise(signal);
        return;
    }
}

void Install()
{
    if (g_installed)
        return;
    g_installed = true;
    struct sigaction action = {};
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 5; ++i)
        sigaction(kSignals[i], &action, &g_previous[i]);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(SayStatement);
}

} // namespace

TCrashNamer::TCrashNamer(const QString &what)
{
    Install();
    const QByteArray text = what.toUtf8().left(int(sizeof g_statement) - 1);
    std::memcpy(g_statement, text.constData(), size_t(text.size()));
    g_statement[text.size()] = '\0';
    g_armed = 1;
}

TCrashNamer::~TCrashNamer()
{
    g_armed = 0;
}

} // namespace qbtest
