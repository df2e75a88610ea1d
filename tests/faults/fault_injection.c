// Preloaded into a program: traces its file calls, or makes the Nth call of one kind fail, write short or kill it.
//
//   FAULT_TRACE=FILE               appends "kind n what" for every call of the kinds below
//   FAULT_CALL=KIND FAULT_AT=N     the call to hit: the Nth (from 1) of openat, write, fsync, close, linkat, renameat
//   FAULT_ACTION=ACTION            an errno name (ENOSPC, EIO, EDQUOT, EINTR, ...), "short" (write half) or "kill"
//   FAULT_NO_TMPFILE=1             every O_TMPFILE open fails with EOPNOTSUPP, as on a file system without them
//
// Each kind covers the C library's names for it (open, open64 and openat are all "openat"), since which one a
// program links depends on its headers. As on Linux, a failed close has released the descriptor all the same.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum Kind { kindOpenat, kindWrite, kindFsync, kindClose, kindLinkat, kindRenameat, kindCount };

static const char* const kindNames[kindCount] = {"openat", "write", "fsync", "close", "linkat", "renameat"};

enum Action { actionNone, actionError, actionShort, actionKill };

static struct {
    int (*openatCall)(int, const char*, int, ...);
    ssize_t (*writeCall)(int, const void*, size_t);
    int (*fsyncCall)(int);
    int (*fdatasyncCall)(int);
    int (*closeCall)(int);
    int (*linkatCall)(int, const char*, int, const char*, int);
    int (*renameatCall)(int, const char*, int, const char*);
    int (*renameat2Call)(int, const char*, int, const char*, unsigned int);
} real;

static unsigned long calls[kindCount];
static int traceFd = -1;
static int targetKind = -1;
static unsigned long targetCall;
static enum Action action = actionNone;
static int actionErrno;
static int noUnnamedFiles;

struct ErrnoName {
    const char* name;
    int value;
};

static const struct ErrnoName errnoNames[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EDQUOT", EDQUOT}, {"EINTR", EINTR},
    {"EACCES", EACCES}, {"EPERM", EPERM}, {"EROFS", EROFS},   {"ENOENT", ENOENT},
    {"EEXIST", EEXIST}, {"EFBIG", EFBIG}, {"ENXIO", ENXIO},   {"EMFILE", EMFILE},
};

// The next definition of the call, the C library's; copied, since ISO C has no cast from data to function pointers.
static void resolve(void* slot, size_t size, const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    memcpy(slot, &found, size);
}

__attribute__((constructor)) static void start(void) {
    resolve(&real.openatCall, sizeof real.openatCall, "openat");
    resolve(&real.writeCall, sizeof real.writeCall, "write");
    resolve(&real.fsyncCall, sizeof real.fsyncCall, "fsync");
    resolve(&real.fdatasyncCall, sizeof real.fdatasyncCall, "fdatasync");
    resolve(&real.closeCall, sizeof real.closeCall, "close");
    resolve(&real.linkatCall, sizeof real.linkatCall, "linkat");
    resolve(&real.renameatCall, sizeof real.renameatCall, "renameat");
    resolve(&real.renameat2Call, sizeof real.renameat2Call, "renameat2");

    const char* trace = getenv("FAULT_TRACE");
    if (trace != NULL) {
        traceFd = real.openatCall(AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    noUnnamedFiles = getenv("FAULT_NO_TMPFILE") != NULL;
    const char* kind = getenv("FAULT_CALL");
    const char* at = getenv("FAULT_AT");
    const char* chosen = getenv("FAULT_ACTION");
    if (kind == NULL || at == NULL || chosen == NULL) {
        return;
    }
    for (int k = 0; k < kindCount; ++k) {
        if (strcmp(kind, kindNames[k]) == 0) {
            targetKind = k;
        }
    }
    targetCall = strtoul(at, NULL, 10);
    if (strcmp(chosen, "short") == 0) {
        action = actionShort;
    } else if (strcmp(chosen, "kill") == 0) {
        action = actionKill;
    } else {
        for (size_t i = 0; i < sizeof errnoNames / sizeof errnoNames[0]; ++i) {
            if (strcmp(chosen, errnoNames[i].name) == 0) {
                action = actionError;
                actionErrno = errnoNames[i].value;
            }
        }
    }
    if (targetKind < 0 || targetCall == 0 || action == actionNone) {
        static const char message[] = "fault_injection: bad FAULT_CALL, FAULT_AT or FAULT_ACTION\n";
        real.writeCall(STDERR_FILENO, message, sizeof message - 1);
        _exit(125);
    }
}

static const char* descriptorKind(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return "closed";
    }
    if (S_ISREG(info.st_mode)) {
        return "file";
    }
    if (S_ISDIR(info.st_mode)) {
        return "directory";
    }
    if (S_ISFIFO(info.st_mode)) {
        return "fifo";
    }
    return "other";
}

// Counts the call, writes its trace line and says what to do with it.
static enum Action arrive(enum Kind kind, const char* what) {
    const unsigned long n = ++calls[kind];
    if (traceFd >= 0) {
        char line[512];
        const int length = snprintf(line, sizeof line, "%s %lu %s\n", kindNames[kind], n, what);
        if (length > 0) {
            real.writeCall(traceFd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
        }
    }
    if ((int)kind != targetKind || n != targetCall) {
        return actionNone;
    }
    if (action == actionKill) {
        kill(getpid(), SIGKILL);
    }
    return action;
}

static int failWith(int error) {
    errno = error;
    return -1;
}

static int openAt(int dirfd, const char* path, int flags, mode_t mode) {
    char what[400];
    snprintf(what, sizeof what, "%s%s%s", path, (flags & O_TMPFILE) == O_TMPFILE ? " O_TMPFILE" : "",
             (flags & O_CREAT) ? " O_CREAT" : "");
    const enum Action chosen = arrive(kindOpenat, what);
    if (chosen == actionError) {
        return failWith(actionErrno);
    }
    if (noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        return failWith(EOPNOTSUPP);
    }
    return real.openatCall(dirfd, path, flags, mode);
}

static mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return openAt(AT_FDCWD, path, flags, 0);
}

int __openat_2(int dirfd, const char* path, int flags) {
    return openAt(dirfd, path, flags, 0);
}

ssize_t write(int fd, const void* data, size_t size) {
    const enum Action chosen = arrive(kindWrite, descriptorKind(fd));
    if (chosen == actionError) {
        return failWith(actionErrno);
    }
    if (chosen == actionShort && size > 1) {
        return real.writeCall(fd, data, size / 2);
    }
    return real.writeCall(fd, data, size);
}

static int syncWith(int fd, int (*call)(int)) {
    if (arrive(kindFsync, descriptorKind(fd)) == actionError) {
        return failWith(actionErrno);
    }
    return call(fd);
}

int fsync(int fd) {
    return syncWith(fd, real.fsyncCall);
}

int fdatasync(int fd) {
    return syncWith(fd, real.fdatasyncCall);
}

int close(int fd) {
    const enum Action chosen = arrive(kindClose, descriptorKind(fd));
    const int result = real.closeCall(fd);
    return chosen == actionError ? failWith(actionErrno) : result;
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
    if (arrive(kindLinkat, newpath) == actionError) {
        return failWith(actionErrno);
    }
    return real.linkatCall(olddirfd, oldpath, newdirfd, newpath, flags);
}

int link(const char* oldpath, const char* newpath) {
    return linkat(AT_FDCWD, oldpath, AT_FDCWD, newpath, 0);
}

int renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
    if (arrive(kindRenameat, newpath) == actionError) {
        return failWith(actionErrno);
    }
    return real.renameatCall(olddirfd, oldpath, newdirfd, newpath);
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags) {
    if (arrive(kindRenameat, newpath) == actionError) {
        return failWith(actionErrno);
    }
    return real.renameat2Call(olddirfd, oldpath, newdirfd, newpath, flags);
}

int rename(const char* oldpath, const char* newpath) {
    return renameat(AT_FDCWD, oldpath, AT_FDCWD, newpath);
}
