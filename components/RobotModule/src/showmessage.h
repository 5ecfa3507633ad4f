#pragma once
/* The host's message callback. The host sets it through setErrorHandle; the
   facade calls it on the host thread with a zero-terminated UTF-8 text that
   stays valid only during the call, never inside another callback (a
   report that comes meanwhile is delivered once it has returned; of those,
   at most the newest 4096, and 4 MiB of text, are held, the oldest going
   first with a debug line giving their count). Null while the host has set
   none.
   Included by ovk_host.h, which a C host compiles: C89 comments only. */

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*OvkMessageHandler)(const char* text);

/* Exported as data: the current callback, or null. */
extern OvkMessageHandler showMessage;

/* Stores `handle` as the message callback; null removes it. Needs no facade
   and sends nothing. */
void setErrorHandle(void (*handle)(const char*));

#ifdef __cplusplus
}
#endif
