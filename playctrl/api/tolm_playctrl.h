/*
 * tolm_playctrl: video play-control library, public C interface.
 *
 * Every function returns a status (0 or -1 unless its comment says otherwise)
 * and leaves the reason in the calling thread's last error, read with
 * TPLAY_GetLastError. Call TPLAY_Init before anything else and TPLAY_Fini when
 * done; the pair is counted.
 */
#ifndef TOLM_PLAYCTRL_H
#define TOLM_PLAYCTRL_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TOLM_PLAYCTRL_BUILD)
#define TPLAY_API __declspec(dllexport)
#else
#define TPLAY_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define TPLAY_API __attribute__((visibility("default")))
#else
#define TPLAY_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error codes ------------------------------------------------------- */

#define TPLAY_OK                 0x0E482710u /* success */
#define TPLAY_ERR_PARAM          0x0E482711u /* a required pointer is null or a length is zero */
#define TPLAY_ERR_NO_PORT        0x0E482712u /* the play handle holds no plugin port */
#define TPLAY_ERR_ALLOC          0x0E482716u /* a memory allocation failed */
#define TPLAY_ERR_FILE           0x0E482717u /* a file cannot be opened, read or written */
#define TPLAY_ERR_DECODE_TYPE    0x0E482723u /* no plugin is registered for the decode id */
#define TPLAY_ERR_HANDLE         0x0E482733u /* the play handle is not known */
#define TPLAY_ERR_NOT_INIT       0x0E482734u /* the library is not initialised */
#define TPLAY_ERR_PATH_TOO_LONG  0x0E482737u /* a record file path is longer than 1040 bytes */
#define TPLAY_ERR_ALREADY_SAVING 0x0E482738u /* a record file is already open for the handle */
#define TPLAY_ERR_PLUGIN         0x0E482739u /* the plugin cannot serve the request */
#define TPLAY_ERR_MEDIA_HEAD     0x0E48273Bu /* the media head cannot be analysed or transformed */
#define TPLAY_ERR_RUNTIME_INIT   0x0E48273Cu /* the runtime library failed to start */

/* Version returned by TPLAY_GetSdkVersion: 2.3.19.8. */
#define TPLAY_SDK_VERSION 0x02031308u

/* ---- Records passed by value to the plugin ------------------------------ */

/* A point in time given to the plugin as the base of a stream's timestamps. */
typedef struct TPLAY_BASE_TIME {
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    int32_t nMillisecond;
} TPLAY_BASE_TIME;

/* Pre-recording settings; the fields are the plugin's to interpret. */
typedef struct TPLAY_PRERECORD_INFO {
    int32_t bEnable;
    int32_t nPreRecordSeconds;
    int32_t nPostRecordSeconds;
    char szSavePath[136];
} TPLAY_PRERECORD_INFO;

/* ---- Lifecycle and errors ---------------------------------------------- */

/* Starts the library (counted). 0 on success, -1 when the runtime fails to
 * start. The first call sets the process's current directory to the
 * directory of its executable and loads the play plugins. */
TPLAY_API int TPLAY_Init(void);
/* Stops the library when the count returns to zero: every play handle is
 * released and the plugins are unloaded. Always 0. */
TPLAY_API int TPLAY_Fini(void);
/* The calling thread's last error; reading resets it to 0. Returns
 * TPLAY_ERR_NOT_INIT while the library is not initialised. */
TPLAY_API uint32_t TPLAY_GetLastError(void);
/* Always TPLAY_SDK_VERSION, at any time. */
TPLAY_API uint32_t TPLAY_GetSdkVersion(void);

#ifdef __cplusplus
}
#endif

/* Record sizes are part of the interface; a build that changes one fails here. */
#define TPLAY_CHECK_SIZE(name, type, size) typedef char tplay_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
TPLAY_CHECK_SIZE(base_time, TPLAY_BASE_TIME, 28);
TPLAY_CHECK_SIZE(prerecord_info, TPLAY_PRERECORD_INFO, 148);

#endif /* TOLM_PLAYCTRL_H */
