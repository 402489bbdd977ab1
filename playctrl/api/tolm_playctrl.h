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

/* ---- Media heads -------------------------------------------------------- */

/* The 40-byte system media head that starts a private media head ("QTLM"),
 * followed by a stream head of nStreamHeadLen bytes. A stream carries it in
 * network form (nSystemFormat, nEncodeType and nStreamHeadLen big-endian); the
 * library keeps and hands on the host form (those fields little-endian). */
typedef struct TPLAY_MEDIA_HEAD {
    char chFlag[4];          /* "QTLM" */
    uint16_t nVersion;       /* never byte-swapped */
    uint8_t byReserved1[2];
    uint16_t nSystemFormat;  /* system format code */
    uint16_t nEncodeType;    /* encoding type code */
    uint8_t byReserved2[12];
    char chDecodeId[10];     /* decode id, NUL-terminated when shorter; empty means "zent" */
    uint8_t byReserved3;
    uint8_t byReserved4[3];
    uint16_t nStreamHeadLen; /* bytes of stream head that follow; 0: none */
} TPLAY_MEDIA_HEAD;

/* What TPLAY_AnalyzeMediaHead finds in a media head (host form). */
typedef struct TPLAY_MEDIA_ANALYZE_INFO {
    TPLAY_MEDIA_HEAD stSysMediaHead;   /* as found, built for a dahua head, or zero for a native head */
    int32_t iSysMediaHeadLen;          /* 40 when a system media head is present, else 0 */
    const unsigned char* pStreamHead;  /* the stream head inside the caller's buffer, or null */
    int32_t iStreamHeadLen;            /* its length, or 0 */
} TPLAY_MEDIA_ANALYZE_INFO;

/* Analyses a media head in host form: a private media head ("QTLM"), a dahua
 * head (four bytes 0x04) or a native stream head. Works whether or not the
 * library is initialised. 0 on success, -1 when the head is too short (under
 * 40 bytes, or a zero among its first four) or not recognised; a null
 * argument also stores TPLAY_ERR_PARAM. */
TPLAY_API int TPLAY_AnalyzeMediaHead(const unsigned char* pMediaHead, int iMediaHeadLen,
                                     TPLAY_MEDIA_ANALYZE_INFO* pstMediaAnalyzeInfo);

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

/* ---- Play handles ------------------------------------------------------ */

/* A new play handle for the plugin of pszDecodeId ("zent", "dahua", "db33",
 * matched exactly), or, with null or "", a handle that is bound when a stream
 * or file is opened on it. -1 on failure: TPLAY_ERR_DECODE_TYPE for a decode
 * id without a plugin, TPLAY_ERR_ALLOC. */
TPLAY_API int TPLAY_GetPlayHandle(const char* pszDecodeId);
/* Stops what the handle plays or records and releases it. TPLAY_ERR_HANDLE
 * for a handle that is not known. */
TPLAY_API int TPLAY_FreePlayHandle(int iPlayHandle);

#ifdef __cplusplus
}
#endif

/* Record sizes are part of the interface; a build that changes one fails here. */
#define TPLAY_CHECK_SIZE(name, type, size) typedef char tplay_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
TPLAY_CHECK_SIZE(media_head, TPLAY_MEDIA_HEAD, 40);
TPLAY_CHECK_SIZE(base_time, TPLAY_BASE_TIME, 28);
TPLAY_CHECK_SIZE(prerecord_info, TPLAY_PRERECORD_INFO, 148);

#endif /* TOLM_PLAYCTRL_H */
