/**
 * @file tolm_playctrl_errors.h
 * @brief Names and texts of every error code an application can read with
 * TPLAY_GetLastError: the library's TPLAY_* codes and the ZPP_* codes of the
 * system's own play plugin. Header only, plain C; no export of the library.
 *
 * @code
 * unsigned int nCode = TPLAY_GetLastError();
 * fprintf(stderr, "%s (%s, 0x%08x)\n", TPLAY_ErrorText(nCode), TPLAY_ErrorName(nCode), nCode);
 * @endcode
 *
 * The table is written from the codes' own definitions in tolm_playctrl.h and
 * zent_play_plugin.h (cmake/ErrorNames.cmake), so it names each of them.
 */
#ifndef TOLM_PLAYCTRL_ERRORS_H
#define TOLM_PLAYCTRL_ERRORS_H

#include <stddef.h>

#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/** One row of the name table. */
typedef struct TPLAY_ERROR_NAME {
    unsigned int nCode;  /**< the code's value */
    const char* pszName; /**< its macro's name, "TPLAY_ERR_FILE" for instance */
    const char* pszText; /**< what it means, one line of lower-case text */
} TPLAY_ERROR_NAME;

/** Every code of tolm_playctrl.h and zent_play_plugin.h; 0 is ZPP_OK. */
/* Written by the build, one row a line: the check that the table is current
 * compares it with what cmake/ErrorNames.cmake writes. */
/* clang-format off */
static const TPLAY_ERROR_NAME g_tplayErrorNames[] = {
    /* BEGIN table written by cmake/ErrorNames.cmake from the codes' #defines */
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
    {ZPP_OK, "ZPP_OK", "no failure, or no code stored"},
    {ZPP_ERR_PARAM, "ZPP_ERR_PARAM", "an argument is null, out of range or of an unknown value"},
    {ZPP_ERR_PORT, "ZPP_ERR_PORT", "the port is unknown or already released"},
    {ZPP_ERR_ORDER, "ZPP_ERR_ORDER", "the call needs an open stream or file, or playback, first"},
    {ZPP_ERR_ALLOC, "ZPP_ERR_ALLOC", "memory ran out"},
    {ZPP_ERR_BUF_FULL, "ZPP_ERR_BUF_FULL", "the source buffer has no room for the whole block; nothing was kept: retry later (a block larger than the buffer never fits)"},
    {ZPP_ERR_NOT_SUPPORTED, "ZPP_ERR_NOT_SUPPORTED", "the plugin does not implement this control"},
    {ZPP_ERR_NOT_AVAILABLE, "ZPP_ERR_NOT_AVAILABLE", "the control exists but its means are missing here (hardware decoder)"},
    {ZPP_ERR_FILE_OPEN, "ZPP_ERR_FILE_OPEN", "the file cannot be opened or read"},
    {ZPP_ERR_FILE_FORMAT, "ZPP_ERR_FILE_FORMAT", "the file or stream holds nothing the plugin can play (also the answer to input after a live stream was not recognised)"},
    {ZPP_ERR_CODEC, "ZPP_ERR_CODEC", "no decoder for the stream's codec, or the decoder failed to start"},
    {ZPP_ERR_NO_PICTURE, "ZPP_ERR_NO_PICTURE", "no picture has been decoded yet (or a probed stream not recognised yet)"},
    {ZPP_ERR_BUF_TOO_SMALL, "ZPP_ERR_BUF_TOO_SMALL", "the caller's buffer is too small; the size needed was written to the size pointer"},
    {ZPP_ERR_ENCODE, "ZPP_ERR_ENCODE", "the picture could not be encoded (JPEG, BMP)"},
    {ZPP_ERR_FILE_WRITE, "ZPP_ERR_FILE_WRITE", "the output file cannot be created or written"},
    {ZPP_ERR_TOO_MANY_PORTS, "ZPP_ERR_TOO_MANY_PORTS", "too many ports are in use (ZPP_MAX_PORTS)"},
    {ZPP_ERR_NOT_INIT, "ZPP_ERR_NOT_INIT", "Play_Init has not been called"},
    {ZPP_ERR_TIMEOUT, "ZPP_ERR_TIMEOUT", "the engine did not show a seek's picture within 10 s (a stalled port)"},
    {ZPP_ERR_NO_SOUND_DEVICE, "ZPP_ERR_NO_SOUND_DEVICE", "no sound device could be opened (none here, or SDL's audio driver failed); playback goes on without sound"},
    {ZPP_ERR_SEEK_NEAREST, "ZPP_ERR_SEEK_NEAREST", "a seek's frame does not decode: the nearest picture that does was shown instead (GetFileCurrentFrame tells which)"},
    {ZPP_ERR_SEEK_CANCELLED, "ZPP_ERR_SEEK_CANCELLED", "another control (a later seek, reverse play, stop) took the port before the seek's picture was shown"},
    {ZPP_ERR_FILE_NOT_FOUND, "ZPP_ERR_FILE_NOT_FOUND", "no such file or directory: the file, or a folder of its path, does not exist"},
    {ZPP_ERR_FILE_ACCESS, "ZPP_ERR_FILE_ACCESS", "permission denied: the file exists but may not be read"},
    {ZPP_ERR_DISK_FULL, "ZPP_ERR_DISK_FULL", "the disk took no more of a pre-record clip: the clip ended early, its file holds every whole frame written"},
    {ZPP_ERR_METADATA, "ZPP_ERR_METADATA", "a metadata packet was passed over: not JSON, larger than ZPP_MAX_METADATA_BYTES or outside the schema (a coordinate beyond 0..8191...); reported through the run-time information callback, never by a call"},
    {ZPP_ERR_FILTER, "ZPP_ERR_FILTER", "an image-processing filter graph could not be built for the picture"},
    /* END table */
};
/* clang-format on */

/** The row of a code.
 *  @param nCode a value of TPLAY_GetLastError
 *  @return its row, or NULL for a code of neither header (another plugin's) */
static inline const TPLAY_ERROR_NAME* TPLAY_FindErrorName(unsigned int nCode)
{
    size_t i;
    for (i = 0; i < sizeof(g_tplayErrorNames) / sizeof(g_tplayErrorNames[0]); ++i) {
        if (g_tplayErrorNames[i].nCode == nCode) {
            return &g_tplayErrorNames[i];
        }
    }
    return NULL;
}

/** The name of a code.
 *  @param nCode a value of TPLAY_GetLastError
 *  @return the macro's name ("TPLAY_ERR_FILE", "ZPP_OK" for 0), or "unknown
 *          error" for a code of another plugin; a static string */
static inline const char* TPLAY_ErrorName(unsigned int nCode)
{
    const TPLAY_ERROR_NAME* p = TPLAY_FindErrorName(nCode);
    return p ? p->pszName : "unknown error";
}
/** What a code means.
 *  @param nCode a value of TPLAY_GetLastError
 *  @return its text ("a file cannot be opened, read or written"), or "an
 *          error code of another plugin"; a static string */
static inline const char* TPLAY_ErrorText(unsigned int nCode)
{
    const TPLAY_ERROR_NAME* p = TPLAY_FindErrorName(nCode);
    return p ? p->pszText : "an error code of another plugin";
}

#ifdef __cplusplus
}
#endif

#endif /* TOLM_PLAYCTRL_ERRORS_H */
