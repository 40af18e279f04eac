// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into the ThreadSanitizer runs only. Qt starts processes with
// clone(CLONE_VM | CLONE_VFORK), which the sanitizer does not intercept: it then
// takes the parent for a process that forked while threads ran and stops
// checking the thread that started the process, so races after any process
// start go unreported. Turning exactly that call into an intercepted fork()
// keeps the checks on. Nothing else is changed: every other clone() goes
// through untouched. Not for production builds.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif

typedef int (*clone_fn)(int (*)(void *), void *, int, void *, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t *parent_tid = va_arg(ap, pid_t *);
    void *tls = va_arg(ap, void *);
    pid_t *child_tid = va_arg(ap, pid_t *);
    va_end(ap);

    const int vfork_flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
    if ((flags & ~CLONE_PIDFD) == vfork_flags) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid > 0 && (flags & CLONE_PIDFD)) {
            int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
            if (pidfd < 0) {
                // The caller waits on the descriptor; without one it cannot
                // reap the child, so report the start as failed.
                kill(pid, SIGKILL);
                waitpid(pid, NULL, 0);
                return -1;
            }
            *(int *)parent_tid = pidfd;
        }
        return pid;
    }
    clone_fn next = (clone_fn)dlsym(RTLD_NEXT, "clone");
    return next(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
