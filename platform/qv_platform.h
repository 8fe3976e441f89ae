/* Plain C API of the platform library, shared by every component loaded into a process.
   Tests and tools use it to choose the UI backend, to drive the scripted one and to inject
   file faults. Texts are ANSI (CP936) bytes. */
#ifndef QV_PLATFORM_QV_PLATFORM_H_
#define QV_PLATFORM_QV_PLATFORM_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QV_PLATFORM_API __attribute__((visibility("default")))
#else
#define QV_PLATFORM_API
#endif

/* Chooses the UI backend ("script", "console", "gtk") before first use. 0 on success. */
QV_PLATFORM_API int32_t qv_ui_select(const char* backend);
/* Name of the backend in use (chooses it when none is yet). */
QV_PLATFORM_API const char* qv_ui_backend(void);

/* Makes the console backend answer every later question form with `answer` (box ticked when
   `checked`) and every message box that offers `answer` with it, without asking; for tools
   told what to do beforehand. -1 when another backend is in use. */
QV_PLATFORM_API int32_t qv_ui_console_answer(int32_t answer, int32_t checked);

/* The scripted backend; each returns -1 when another backend is in use. */
QV_PLATFORM_API int32_t qv_ui_script_push_answer(int32_t answer);
/* Queues the answer of the next open-file dialog: a path, or null for a cancel. */
QV_PLATFORM_API int32_t qv_ui_script_push_file(const char* path);
/* Queues the reply to the next question form: the answer (0 = closed by its close box) and
   whether its check box was ticked. Message boxes and forms take replies from one queue. */
QV_PLATFORM_API int32_t qv_ui_script_push_question_reply(int32_t answer, int32_t checked);
QV_PLATFORM_API int32_t qv_ui_script_record_count(void);
/* Copies record `index` into buffer (zero-terminated, cut to size); returns its full length. */
QV_PLATFORM_API int32_t qv_ui_script_record(int32_t index, char* buffer, int32_t size);
QV_PLATFORM_API int32_t qv_ui_script_clear(void);
QV_PLATFORM_API int32_t qv_ui_script_reset(void);
QV_PLATFORM_API int32_t qv_ui_script_find_window(const char* form_class);
/* Delivers (send) or queues (post) an event; 0 on success. */
QV_PLATFORM_API int32_t qv_ui_script_send(int32_t window_id, const char* control,
                                          const char* event, const char* arg);
QV_PLATFORM_API int32_t qv_ui_script_post(int32_t window_id, const char* control,
                                          const char* event, const char* arg);

/* Injected file faults, for tests that run a save through every point where it can fail.
   Operations are counted by kind: "create" (a new file or folder), "write" (a block written
   to a file), "sync" (a file or folder forced to the disk), "rename" (a file given its final
   name). The platform library's own file operations are counted, and the database files of
   Takeport, whose file layer asks through qv_fault_check; libzip's archive writer opens its
   files itself and is not reached. */
/* Disarms and sets every count to 0. */
QV_PLATFORM_API int32_t qv_fault_reset(void);
/* Resets, then makes the `nth` (from 1) operation of kind `operation` fail with the error
   number `error` (ENOSPC, EIO, EACCES ...); that one fails, the ones after it run normally.
   0 on success, -1 for an unknown kind, nth < 1 or error <= 0. */
QV_PLATFORM_API int32_t qv_fault_arm(const char* operation, int32_t nth, int32_t error);
/* Operations of that kind since the last reset or arming; -1 for an unknown kind. */
QV_PLATFORM_API int32_t qv_fault_count(const char* operation);
/* 1 when the armed fault has happened since the arming, 0 otherwise. */
QV_PLATFORM_API int32_t qv_fault_fired(void);
/* Counts one operation of kind `operation` made by a file layer outside this library; returns
   the error number it must fail with, or 0 to let it go ahead (also for an unknown kind). */
QV_PLATFORM_API int32_t qv_fault_check(const char* operation);

#ifdef __cplusplus
}
#endif

#endif /* QV_PLATFORM_QV_PLATFORM_H_ */
