/*
 * Names and texts of every error code an application can read with
 * TPLAY_GetLastError: the library's TPLAY_* codes and the ZPP_* codes of the
 * system's own play plugin. Header only, plain C; no export of the library.
 *
 *   const char* text = TPLAY_ErrorText(TPLAY_GetLastError());
 */
#ifndef TOLM_PLAYCTRL_ERRORS_H
#define TOLM_PLAYCTRL_ERRORS_H

#include <stddef.h>

#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Turns numeric error codes into a symbolic name and a short English text for applications. One
   constant table holds the rows, a linear search finds the row for a code, and two small wrappers
   return its name or its text, with a fixed string when there is no row. Nothing is allocated or
   changed, so no set-up call is needed and the strings must not be freed. */
typedef struct TPLAY_ERROR_NAME {
    unsigned int nCode;
    const char* pszName;
    const char* pszText;
} TPLAY_ERROR_NAME;

/* Being static in a header, the table is duplicated in each source file that includes it; compare
   entries by nCode, not by address. Order matters where two rows share a value, since the search
   stops at the first: 0 therefore reads as "no code stored", whatever later row may also equal 0.
   A new row needs no other change, because the search takes its bound from the array's size. */
static const TPLAY_ERROR_NAME g_tplayErrorNames[] = {
    {0, "0", "no code stored"},
    {TPLAY_OK, "TPLAY_OK", "success"},
    {TPLAY_ERR_PARAM, "TPLAY_ERR_PARAM", "a required pointer is null or a length is zero"},
    {TPLAY_ERR_NO_PORT, "TPLAY_ERR_NO_PORT", "the play handle holds no plugin port"},
    {TPLAY_ERR_ALLOC, "TPLAY_ERR_ALLOC", "a memory allocation failed"},
    {TPLAY_ERR_FILE, "TPLAY_ERR_FILE", "a file cannot be opened, read or written"},
    {TPLAY_ERR_DECODE_TYPE, "TPLAY_ERR_DECODE_TYPE", "no plugin is registered for the decode id"},
    {TPLAY_ERR_HANDLE, "TPLAY_ERR_HANDLE", "the play handle is not known"},
    {TPLAY_ERR_NOT_INIT, "TPLAY_ERR_NOT_INIT", "the library is not initialised"},
    {TPLAY_ERR_PATH_TOO_LONG, "TPLAY_ERR_PATH_TOO_LONG", "a record file path is longer than 1040 bytes"},
    {TPLAY_ERR_ALREADY_SAVING, "TPLAY_ERR_ALREADY_SAVING", "a record file is already open for the handle"},
    {TPLAY_ERR_PLUGIN, "TPLAY_ERR_PLUGIN", "the plugin cannot serve the request"},
    {TPLAY_ERR_MEDIA_HEAD, "TPLAY_ERR_MEDIA_HEAD", "the media head cannot be analysed or transformed"},
    {TPLAY_ERR_RUNTIME_INIT, "TPLAY_ERR_RUNTIME_INIT", "the runtime library failed to start"},
    {ZPP_ERR_PARAM, "ZPP_ERR_PARAM", "an argument is null, out of range or of an unknown value"},
    {ZPP_ERR_PORT, "ZPP_ERR_PORT", "the port is unknown or already released"},
    {ZPP_ERR_ORDER, "ZPP_ERR_ORDER", "the call needs an open stream or file, or playback, first"},
    {ZPP_ERR_ALLOC, "ZPP_ERR_ALLOC", "memory ran out"},
    {ZPP_ERR_BUF_FULL, "ZPP_ERR_BUF_FULL", "the source buffer is full; nothing was kept"},
    {ZPP_ERR_NOT_SUPPORTED, "ZPP_ERR_NOT_SUPPORTED", "the plugin does not implement this control"},
    {ZPP_ERR_NOT_AVAILABLE, "ZPP_ERR_NOT_AVAILABLE", "the control's means are missing here"},
    {ZPP_ERR_FILE_OPEN, "ZPP_ERR_FILE_OPEN", "the file cannot be opened or read"},
    {ZPP_ERR_FILE_FORMAT, "ZPP_ERR_FILE_FORMAT", "the file or stream holds nothing the plugin can play"},
    {ZPP_ERR_CODEC, "ZPP_ERR_CODEC", "no decoder for the stream's codec"},
    {ZPP_ERR_NO_PICTURE, "ZPP_ERR_NO_PICTURE", "no picture has been decoded yet"},
    {ZPP_ERR_BUF_TOO_SMALL, "ZPP_ERR_BUF_TOO_SMALL", "the buffer is too small; the size needed was written"},
    {ZPP_ERR_ENCODE, "ZPP_ERR_ENCODE", "the picture could not be encoded"},
    {ZPP_ERR_FILE_WRITE, "ZPP_ERR_FILE_WRITE", "the output file cannot be created or written"},
    {ZPP_ERR_TOO_MANY_PORTS, "ZPP_ERR_TOO_MANY_PORTS", "too many ports are in use"},
    {ZPP_ERR_NOT_INIT, "ZPP_ERR_NOT_INIT", "the plugin is not initialised"},
    {ZPP_ERR_TIMEOUT, "ZPP_ERR_TIMEOUT", "the engine did not answer in time"},
    {ZPP_ERR_NO_SOUND_DEVICE, "ZPP_ERR_NO_SOUND_DEVICE", "no sound device could be opened"},
    {ZPP_ERR_SEEK_NEAREST, "ZPP_ERR_SEEK_NEAREST", "the frame does not decode; the nearest picture that does was shown"},
    {ZPP_ERR_SEEK_CANCELLED, "ZPP_ERR_SEEK_CANCELLED", "another control took over before the seek's picture was shown"},
    {ZPP_ERR_FILE_NOT_FOUND, "ZPP_ERR_FILE_NOT_FOUND", "no such file or directory"},
    {ZPP_ERR_FILE_ACCESS, "ZPP_ERR_FILE_ACCESS", "permission denied"},
};

/* The entry for a code, or NULL for a code of neither table. */
static inline const TPLAY_ERROR_NAME* TPLAY_FindErrorName(unsigned int nCode)
{
    size_t i;
    /* Dividing the table's size by one row's size gives the row count. This works only on the
       array itself; through a pointer, sizeof would give the pointer's size. */
    for (i = 0; i < sizeof(g_tplayErrorNames) / sizeof(g_tplayErrorNames[0]); ++i) {
        if (g_tplayErrorNames[i].nCode == nCode) {
            return &g_tplayErrorNames[i];
        }
    }
    /* Callers that use this search directly must check for NULL before reading a field; the two
       wrappers below do so themselves. */
    return NULL;
}

/* "TPLAY_ERR_FILE: a file cannot be opened, read or written", or "unknown
 * error" for a code of another plugin. */
static inline const char* TPLAY_ErrorName(unsigned int nCode)
{
    /* For example, 0x5A500004 matches the ZPP_ERR_ALLOC row and gives that name, while 0 gives the
       string "0". */
    const TPLAY_ERROR_NAME* p = TPLAY_FindErrorName(nCode);
    return p ? p->pszName : "unknown error";
}
/* Uses the same search as TPLAY_ErrorName, so for a listed code the name and text come from the
   same row. The result is never null and can go straight to a print call. */
static inline const char* TPLAY_ErrorText(unsigned int nCode)
{
    const TPLAY_ERROR_NAME* p = TPLAY_FindErrorName(nCode);
    return p ? p->pszText : "an error code of another plugin";
}

#ifdef __cplusplus
}
#endif

#endif /* TOLM_PLAYCTRL_ERRORS_H */
