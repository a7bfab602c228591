/* Catching libjpeg's fatal errors with setjmp/longjmp; see jpeg_guard.h. */

#include "codecs/jpeg_guard.h"

#include <setjmp.h>
#include <string.h>

static void silent_output(j_common_ptr cinfo) {
    (void)cinfo;
}

static void count_message(j_common_ptr cinfo, int msg_level) {
    struct olmo_jpeg_error* err = (struct olmo_jpeg_error*)cinfo->err;
    /* Only level -1 warnings are counted. The text of the first one goes into first_warning, and
       both the private counter and libjpeg's num_warnings rise. */
    if (msg_level >= 0) return; /* trace messages */
    if (err->warnings == 0) err->pub.format_message(cinfo, err->first_warning);
    err->warnings++;
    err->pub.num_warnings++;
}

/* Installed as error_exit, which must not return. It formats the fatal text into message and then
   jumps to the innermost guard's jmp_buf. */
static void jump_out(j_common_ptr cinfo) {
    struct olmo_jpeg_error* err = (struct olmo_jpeg_error*)cinfo->err;
    err->pub.format_message(cinfo, err->message);
    longjmp(*(jmp_buf*)err->jump, 1);
}

void olmo_jpeg_error_init(struct olmo_jpeg_error* err) {
    memset(err, 0, sizeof *err);
    jpeg_std_error(&err->pub);
    err->pub.error_exit = jump_out;
    err->pub.output_message = silent_output;
    err->pub.emit_message = count_message;
}

static void limit_scans(j_common_ptr cinfo) {
    struct olmo_jpeg_progress* progress = (struct olmo_jpeg_progress*)cinfo->progress;
    struct olmo_jpeg_error* err = (struct olmo_jpeg_error*)cinfo->err;
    /* Does nothing for a compressor or when max_scans is 0 or less. Example: with max_scans 3, the
       jump happens when the fourth scan starts (input_scan_number 4). */
    if (!cinfo->is_decompressor || progress->max_scans <= 0) return;
    if (((j_decompress_ptr)cinfo)->input_scan_number > progress->max_scans) {
        snprintf(err->message, sizeof err->message, "Too many scans (more than %d)",
                 progress->max_scans);
        longjmp(*(jmp_buf*)err->jump, 1);
    }
}

void olmo_jpeg_progress_init(struct olmo_jpeg_progress* progress, int max_scans) {
    memset(progress, 0, sizeof *progress);
    progress->pub.progress_monitor = limit_scans;
    progress->max_scans = max_scans;
}

int olmo_jpeg_guard(struct olmo_jpeg_error* err, void (*body)(void*), void* context) {
    jmp_buf here;
    /* Saves the enclosing guard's buffer and restores it on both exits, so later errors go back to
       the outer guard; volatile keeps its value across longjmp. */
    void* volatile outer = err->jump;
    err->jump = &here;
    if (setjmp(here)) {
        err->jump = outer;
        return 1;
    }
    body(context);
    err->jump = outer;
    return 0;
}
