/* faultshim: an LD_PRELOAD library that makes chosen libc file calls fail, so that tests
 * can check how the program copes with full disks, failing disks and file systems that lack
 * an operation. Qt's file classes call these functions through libc, so they are affected
 * as well as our own code.
 *
 *   FAULTS="func:N:ERR[,func:N:ERR...]"
 *       The Nth call of func (counted from 1) fails with errno ERR; "N+" makes the Nth and
 *       every later call fail. ERR is a name (ENOSPC) or a number. Several rules may name
 *       the same function; the first that matches a call wins. A rule that cannot be read
 *       is reported on stderr and ignored.
 *   FAULT_PATH="text"
 *       Only calls whose path contains text are counted and failed (for rename and link:
 *       the new path). Calls without a path (write, fsync, fdatasync) always count.
 *   FAULT_LOG=1
 *       Every injected fault is reported on stderr as "[faultshim] func#N(path) -> message".
 *
 * Functions: open openat write fsync fdatasync rename renameat renameat2 link linkat
 * unlink unlinkat mkdir mkdirat ("open" also covers open64, "openat" openat64). Writes to
 * the standard streams (descriptors 0 to 2) are never counted or failed.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum Func {
    OPEN,
    OPENAT,
    WRITE,
    FSYNC,
    FDATASYNC,
    RENAME,
    RENAMEAT,
    RENAMEAT2,
    LINK,
    LINKAT,
    UNLINK,
    UNLINKAT,
    MKDIR,
    MKDIRAT,
    FUNC_COUNT
};

static const char* const kFuncNames[FUNC_COUNT] = {
    "open",      "openat", "write",  "fsync",  "fdatasync", "rename", "renameat",
    "renameat2", "link",   "linkat", "unlink", "unlinkat",  "mkdir",  "mkdirat"};

#define ERRNO_ENTRY(e) \
    { #e, e }
static const struct {
    const char* name;
    int value;
} kErrnos[] = {
    ERRNO_ENTRY(EIO),    ERRNO_ENTRY(ENOSPC),  ERRNO_ENTRY(EDQUOT),       ERRNO_ENTRY(EROFS),
    ERRNO_ENTRY(EACCES), ERRNO_ENTRY(EPERM),   ERRNO_ENTRY(EXDEV),        ERRNO_ENTRY(EEXIST),
    ERRNO_ENTRY(ENOENT), ERRNO_ENTRY(EINVAL),  ERRNO_ENTRY(EBUSY),        ERRNO_ENTRY(EINTR),
    ERRNO_ENTRY(EAGAIN), ERRNO_ENTRY(EFBIG),   ERRNO_ENTRY(ENAMETOOLONG), ERRNO_ENTRY(EMLINK),
    ERRNO_ENTRY(ENOSYS), ERRNO_ENTRY(ENOTDIR), ERRNO_ENTRY(EISDIR),       ERRNO_ENTRY(EMFILE),
    ERRNO_ENTRY(ENFILE), ERRNO_ENTRY(ETXTBSY), ERRNO_ENTRY(ENOTEMPTY),    ERRNO_ENTRY(ELOOP),
};

enum { MAX_RULES = 32 };

struct Rule {
    enum Func func;
    long nth;
    int andLater;
    int err;
};

static struct Rule g_rules[MAX_RULES];
static int g_ruleCount;
static long g_calls[FUNC_COUNT];
static const char* g_pathFilter;
static int g_log;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

static int funcIndex(const char* name) {
    for (int i = 0; i < FUNC_COUNT; ++i)
        if (strcmp(name, kFuncNames[i]) == 0) return i;
    return -1;
}

static int errnoValue(const char* text) {
    for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i)
        if (strcmp(text, kErrnos[i].name) == 0) return kErrnos[i].value;
    char* end = NULL;
    const long n = strtol(text, &end, 10);
    return (*text && *end == '\0' && n > 0 && n < 4096) ? (int)n : 0;
}

/* Reads one "func:N[+]:ERR" rule; returns 0 when it is not well formed. */
static int parseRule(const char* text, struct Rule* rule) {
    char func[32], nth[32], err[32];
    char extra;
    if (sscanf(text, "%31[^:]:%31[^:]:%31[^:]%c", func, nth, err, &extra) != 3) return 0;
    const int f = funcIndex(func);
    if (f < 0) return 0;
    char* end = NULL;
    const long n = strtol(nth, &end, 10);
    if (end == nth || n < 1) return 0;
    const int andLater = *end == '+';
    if (end[andLater] != '\0') return 0;
    const int e = errnoValue(err);
    if (e == 0) return 0;
    rule->func = (enum Func)f;
    rule->nth = n;
    rule->andLater = andLater;
    rule->err = e;
    return 1;
}

static void loadRules(void) {
    const char* filter = getenv("FAULT_PATH");
    g_pathFilter = (filter && *filter) ? filter : NULL;
    const char* log = getenv("FAULT_LOG");
    g_log = log && *log && strcmp(log, "0") != 0;
    const char* faults = getenv("FAULTS");
    if (!faults) return;
    const char* start = faults;
    while (*start) {
        const char* comma = strchr(start, ',');
        const size_t length = comma ? (size_t)(comma - start) : strlen(start);
        char text[128];
        if (length > 0 && length < sizeof text) {
            memcpy(text, start, length);
            text[length] = '\0';
            if (g_ruleCount < MAX_RULES && parseRule(text, &g_rules[g_ruleCount]))
                ++g_ruleCount;
            else
                fprintf(stderr, "[faultshim] ignored rule \"%s\"\n", text);
        } else if (length > 0) {
            fprintf(stderr, "[faultshim] ignored an over-long rule\n");
        }
        if (!comma) break;
        start = comma + 1;
    }
}

/* Counts a call of func and returns the errno to fail it with, or 0 to let it run. */
static int injected(enum Func func, const char* path) {
    pthread_once(&g_once, loadRules);
    if (g_ruleCount == 0) return 0;
    if (g_pathFilter && path && !strstr(path, g_pathFilter)) return 0;
    const long call = __atomic_add_fetch(&g_calls[func], 1, __ATOMIC_RELAXED);
    for (int i = 0; i < g_ruleCount; ++i) {
        const struct Rule* r = &g_rules[i];
        if (r->func != func) continue;
        if (call == r->nth || (r->andLater && call > r->nth)) {
            if (g_log)
                fprintf(stderr, "[faultshim] %s#%ld(%s) -> %s\n", kFuncNames[func], call,
                        path ? path : "", strerror(r->err));
            return r->err;
        }
    }
    return 0;
}

/* The next definition of a function in the lookup order (libc's own), looked up once. */
static void* nextDefinition(void** slot, const char* name) {
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        f = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

#define REAL(type, name)                                \
    static void* slot_##name;                           \
    type real_##name;                                   \
    {                                                   \
        void* f_ = nextDefinition(&slot_##name, #name); \
        memcpy(&real_##name, &f_, sizeof real_##name);  \
    }

#define FAIL_IF_INJECTED(func, path)           \
    do {                                       \
        const int err_ = injected(func, path); \
        if (err_) {                            \
            errno = err_;                      \
            return -1;                         \
        }                                      \
    } while (0)

/* The mode argument exists only when a file may be created. */
#define MODE_ARGUMENT(flags, mode)                  \
    mode_t mode = 0;                                \
    if ((flags) & (O_CREAT | O_TMPFILE)) {          \
        va_list args_;                              \
        va_start(args_, flags);                     \
        mode = (mode_t)va_arg(args_, unsigned int); \
        va_end(args_);                              \
    }

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    REAL(OpenFn, open);
    FAIL_IF_INJECTED(OPEN, path);
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    REAL(OpenFn, open64);
    FAIL_IF_INJECTED(OPEN, path);
    return real_open64(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    REAL(OpenAtFn, openat);
    FAIL_IF_INJECTED(OPENAT, path);
    return real_openat(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    MODE_ARGUMENT(flags, mode);
    REAL(OpenAtFn, openat64);
    FAIL_IF_INJECTED(OPENAT, path);
    return real_openat64(dir, path, flags, mode);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    typedef ssize_t (*Fn)(int, const void*, size_t);
    REAL(Fn, write);
    if (fd > 2) FAIL_IF_INJECTED(WRITE, NULL);
    return real_write(fd, buffer, size);
}

int fsync(int fd) {
    typedef int (*Fn)(int);
    REAL(Fn, fsync);
    FAIL_IF_INJECTED(FSYNC, NULL);
    return real_fsync(fd);
}

int fdatasync(int fd) {
    typedef int (*Fn)(int);
    REAL(Fn, fdatasync);
    FAIL_IF_INJECTED(FDATASYNC, NULL);
    return real_fdatasync(fd);
}

int rename(const char* from, const char* to) {
    typedef int (*Fn)(const char*, const char*);
    REAL(Fn, rename);
    FAIL_IF_INJECTED(RENAME, to);
    return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    typedef int (*Fn)(int, const char*, int, const char*);
    REAL(Fn, renameat);
    FAIL_IF_INJECTED(RENAMEAT, to);
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    typedef int (*Fn)(int, const char*, int, const char*, unsigned int);
    REAL(Fn, renameat2);
    FAIL_IF_INJECTED(RENAMEAT2, to);
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    typedef int (*Fn)(const char*, const char*);
    REAL(Fn, link);
    FAIL_IF_INJECTED(LINK, to);
    return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    typedef int (*Fn)(int, const char*, int, const char*, int);
    REAL(Fn, linkat);
    FAIL_IF_INJECTED(LINKAT, to);
    return real_linkat(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    typedef int (*Fn)(const char*);
    REAL(Fn, unlink);
    FAIL_IF_INJECTED(UNLINK, path);
    return real_unlink(path);
}

int unlinkat(int dir, const char* path, int flags) {
    typedef int (*Fn)(int, const char*, int);
    REAL(Fn, unlinkat);
    FAIL_IF_INJECTED(UNLINKAT, path);
    return real_unlinkat(dir, path, flags);
}

int mkdir(const char* path, mode_t mode) {
    typedef int (*Fn)(const char*, mode_t);
    REAL(Fn, mkdir);
    FAIL_IF_INJECTED(MKDIR, path);
    return real_mkdir(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
    typedef int (*Fn)(int, const char*, mode_t);
    REAL(Fn, mkdirat);
    FAIL_IF_INJECTED(MKDIRAT, path);
    return real_mkdirat(dir, path, mode);
}
