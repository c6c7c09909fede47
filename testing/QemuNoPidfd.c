// Preloaded into the test programs of a cross build that run under qemu-user. qemu 7.2 passes
// waitid(P_PIDFD, ...) through to the kernel, so Qt believes clone(CLONE_PIDFD) works, but qemu refuses
// that clone and no QProcess ever starts. Saying P_PIDFD is unknown makes Qt start processes with fork().
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

long syscall(long number, ...)
{
    va_list list;
    va_start(list, number);
    long a[6];
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = EINVAL;
        return -1;
    }
    static long (*real)(long, ...) = 0;
    if (!real)
        real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
