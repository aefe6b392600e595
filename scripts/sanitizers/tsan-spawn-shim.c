// Preloaded into the test programs of a ThreadSanitizer build (run-tsan.sh), never shipped.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): until it execs, the child runs
// on the parent's memory, so the sanitizer's interceptors it passes through update the state of
// the parent's thread and never return from execve. From then on that thread's lock and unlock
// calls are lost and every later hand-over looks like a race. Without CLONE_VM the child works
// on a copy (the parent still waits for its exec), and the parent's state stays intact.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>

typedef int (*TClone)(int (*)(void *), void *, int, void *, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    void *parentTid = va_arg(ap, void *);
    void *tls = va_arg(ap, void *);
    void *childTid = va_arg(ap, void *);
    va_end(ap);
    static TClone real;
    if (!real)
        real = (TClone)dlsym(RTLD_NEXT, "clone");
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~CLONE_VM;
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
