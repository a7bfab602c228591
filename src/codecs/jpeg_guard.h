#pragma once
/* The one place where libjpeg's fatal errors are caught.
 *
 * libjpeg reports a fatal error by calling error_exit, which must not return. Ours formats
 * the message and jumps back to the innermost olmo_jpeg_guard call, which then returns 1.
 * The setjmp/longjmp pair lives in jpeg_guard.c alone; a body run under the guard must hold
 * no object with a destructor, since a jump out of it skips them.
 *
 * The error manager also silences libjpeg's own output and counts warnings (messages at
 * level -1, "Corrupt JPEG data: ..." and the like), keeping the first warning's text. The
 * progress monitor refuses files with more scans than max_scans. */

#include <stddef.h>
#include <stdio.h> /* jpeglib.h needs FILE and size_t first */

#include <jpeglib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct olmo_jpeg_error {
    struct jpeg_error_mgr pub;
    void* jump; /* jmp_buf of the innermost active guard, or NULL */
    long warnings;
    char message[JMSG_LENGTH_MAX];       /* the fatal error, once one happened */
    char first_warning[JMSG_LENGTH_MAX]; /* empty while there was no warning */
};

struct olmo_jpeg_progress {
    struct jpeg_progress_mgr pub;
    int max_scans; /* 0: no limit */
};

/* Fills err with libjpeg's standard error manager and replaces its output, warning and
 * exit hooks. Call it before jpeg_create_(de)compress and set cinfo->err = &err->pub. */
void olmo_jpeg_error_init(struct olmo_jpeg_error* err);

/* Sets up a progress monitor that fails the decode once more than max_scans scans have been
 * started. Install it with cinfo->progress = &progress->pub. */
void olmo_jpeg_progress_init(struct olmo_jpeg_progress* progress, int max_scans);

/* Runs body(context). Returns 0 when it finished, 1 when libjpeg raised a fatal error inside
 * it (the text is then in err->message). Guards may nest. */
int olmo_jpeg_guard(struct olmo_jpeg_error* err, void (*body)(void*), void* context);

#ifdef __cplusplus
}
#endif
