// Preloaded into lustrava-render by the tests: the file system then behaves like vfat, NFS or SMB,
// which have no unnamed temporaries (O_TMPFILE), so every temporary is a named file beside its target.
// With LUSTRAVA_TEST_HOLD set, the first write to a temporary whose name contains that text stops
// there for good, after naming the temporary in the file LUSTRAVA_TEST_HELD: the process is then
// mid-write, deterministically, until a signal ends it, or until the file LUSTRAVA_TEST_RELEASE exists
// when that is set. With LUSTRAVA_TEST_LOG set, every temporary made ("created NAME"), every rename
// ("renamed NAME") and the end of a hold ("released") is appended to that file, in order.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// The open functions are variadic, so they have to be called through pointers with variadic types
// for the mode to be passed correctly.
typedef int (*OpenFunction)(const char *, int, ...);
typedef ssize_t (*WriteFunction)(int, const void *, size_t);

// It is -1 until a temporary is chosen for the hold. It is accessed atomically because files may
// be opened and written on different threads.
static int heldDescriptor = -1;
static char heldName[4096];

static void logLine(const char *what, const char *name)
{
    const char *log = getenv("LUSTRAVA_TEST_LOG");
    if (!log || !*log)
        return;
    char line[4200];
    const int n = snprintf(line, sizeof line, "%s %s\n", what, name);
    OpenFunction real = (OpenFunction)dlsym(RTLD_NEXT, "open");
    const int out = real(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    // One write of the whole line, appended: lines of several threads never mix.
    ((WriteFunction)dlsym(RTLD_NEXT, "write"))(out, line, (size_t)n);
    close(out);
}

// RTLD_NEXT finds the definition that comes after this library, normally the C library's. Calling
// write by name would come back to the wrapper below and recurse.
static WriteFunction realWrite(void)
{
    static WriteFunction function;
    if (!function)
        function = (WriteFunction)dlsym(RTLD_NEXT, "write");
    return function;
}

typedef int (*OpenAtFunction)(int, const char *, int, ...);

static int openWith(const char *name, int folder, const char *path, int flags, mode_t mode)
{
    if ((flags & __O_TMPFILE) == __O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    int fd;
    if (folder == AT_FDCWD && strncmp(name, "openat", 6) != 0)
        fd = ((OpenFunction)dlsym(RTLD_NEXT, name))(path, flags, mode);
    else
        fd = ((OpenAtFunction)dlsym(RTLD_NEXT, name))(folder, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL))
        logLine("created", path);
    const char *hold = getenv("LUSTRAVA_TEST_HOLD");
    if (fd >= 0 && hold && *hold && (flags & O_CREAT) && (flags & O_EXCL) && strstr(path, hold)
        && __atomic_load_n(&heldDescriptor, __ATOMIC_SEQ_CST) == -1) {
        snprintf(heldName, sizeof heldName, "%s", path);
        __atomic_store_n(&heldDescriptor, fd, __ATOMIC_SEQ_CST);
    }
    return fd;
}

#define MODE_ARGUMENT(flags)                                                                                 \
    mode_t mode = 0;                                                                                         \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                                 \
        va_list arguments;                                                                                   \
        va_start(arguments, flags);                                                                          \
        mode = va_arg(arguments, mode_t);                                                                    \
        va_end(arguments);                                                                                   \
    }

int open(const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return openWith("open", AT_FDCWD, path, flags, mode);
}

// Programs built for large files call the 64 names, which would otherwise bypass the wrapper.
int open64(const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return openWith("open64", AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return openWith("openat", folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    MODE_ARGUMENT(flags)
    return openWith("openat64", folder, path, flags, mode);
}

ssize_t write(int fd, const void *data, size_t size)
{
    if (fd >= 0 && fd == __atomic_load_n(&heldDescriptor, __ATOMIC_SEQ_CST)) {
        const char *report = getenv("LUSTRAVA_TEST_HELD");
        if (report) {
            char partial[4096];
            snprintf(partial, sizeof partial, "%s.partial", report);
            OpenFunction real = (OpenFunction)dlsym(RTLD_NEXT, "open");
            const int out = real(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out >= 0) {
                realWrite()(out, heldName, strlen(heldName));
                close(out);
                rename(partial, report);
            }
        }
        const char *release = getenv("LUSTRAVA_TEST_RELEASE");
        if (!release || !*release) {
            for (;;)
                pause();
        }
        while (access(release, F_OK) != 0)
            usleep(5000);
        // Held once only: the other writes go on.
        __atomic_store_n(&heldDescriptor, -2, __ATOMIC_SEQ_CST);
        logLine("released", heldName);
    }
    return realWrite()(fd, data, size);
}

typedef int (*RenameFunction)(const char *, const char *);

int rename(const char *from, const char *to)
{
    const int done = ((RenameFunction)dlsym(RTLD_NEXT, "rename"))(from, to);
    if (done == 0)
        logLine("renamed", from);
    return done;
}
