/**
 * @file tolm_playctrl.h
 * @brief tolm_playctrl, the video play-control library: its public C interface.
 *
 * Call TPLAY_Init before anything else and TPLAY_Fini when done; the pair is
 * counted. While the library is not initialised every call returns its
 * failure value (TPLAY_GetVideoFormat and TPLAY_GetSystemFormat: 0) and
 * touches nothing.
 *
 * The library plays nothing itself: it hands each request to the play plugin
 * bound to the handle. What a plugin gives back (codes, values, records) is
 * the plugin's own; the comments below name the values of the bundled plugin,
 * zent_play_plugin (ZPP_* in zent_play_plugin.h, described in
 * docs/zent-play-plugin.md). A window is the platform's own: an X11 window id
 * on Linux, an HWND on Windows, passed as a pointer-sized value; null for none.
 *
 * Plain C: compiles as C99 and as C++.
 *
 * @section tplay_call_order Call order
 * A live stream: TPLAY_GetPlayHandle, callbacks, TPLAY_SetFrameAnalyzeParam
 * (for recording and the trans-format callback), TPLAY_OpenStream,
 * TPLAY_Play, TPLAY_InputStreamData for each block (data given before
 * TPLAY_Play is dropped), TPLAY_SaveFile / TPLAY_CloseSaveFile, TPLAY_Stop,
 * TPLAY_FreePlayHandle. A file: TPLAY_GetPlayHandle, callbacks,
 * TPLAY_OpenFile, TPLAY_Play, controls, TPLAY_Stop, TPLAY_FreePlayHandle.
 * The README tells the details of each step (@ref readme-call-order).
 *
 * @section tplay_results Results and errors
 * Every function returns a status and leaves the reason in the calling
 * thread's last error, read (and reset) with TPLAY_GetLastError;
 * tolm_playctrl_errors.h turns a code into its name and text. Unless its own
 * page says otherwise, an operation on a play handle returns 0 on success
 * and -1 on failure, leaving:
 * - TPLAY_ERR_HANDLE for a handle that is not known;
 * - TPLAY_ERR_PARAM for a null pointer the call needs;
 * - TPLAY_ERR_PLUGIN when the handle's plugin lacks the entry point or the
 *   handle has no port yet (TPLAY_ERR_NO_PORT for the calls that say so);
 * - the plugin's own code after a plugin failure (ZPP_ERR_* for the bundled
 *   plugin, which fails the controls it does not implement with
 *   ZPP_ERR_NOT_SUPPORTED);
 * - TPLAY_OK after a success (a few calls, which say so, leave 0).
 *
 * Calls that return a count or a figure return 0 on failure: after a 0,
 * TPLAY_GetLastError tells (0 or TPLAY_OK: the answer is 0). The calls
 * returning bool give true on success. Pointer-sized values (void*) are
 * passed to the plugin unchanged; "(plugin)" marks a value whose meaning is
 * the plugin's.
 *
 * @section tplay_callbacks Callbacks
 * Each registration takes the callback and the user pointer it is called
 * with, last. The callbacks typed here (TPLAY_*_CB) are called with the play
 * handle first; those handed to the plugin as void* (display, render node,
 * run-time information, fisheye, decryption, additional data) are called by
 * the plugin with its own port value first: tell handles apart by the user
 * pointer. A handle without a port yet (unbound, before the open) keeps the
 * draw, file-end, encoding-change and decode-data callbacks and registers
 * them at the open (the file-end callback at TPLAY_OpenFile only); set the
 * others after the open.
 *
 * Calls come on the plugin's threads, a few on the caller's during the call:
 * the trans-format callback (on the thread that feeds the stream or sets the
 * callback) and, with the bundled plugin, the digital-zoom callback and the
 * snapshot callback of TPLAY_StartSnapShot while not playing. Callbacks of
 * different handles run at the same time. TPLAY_Stop and
 * TPLAY_FreePlayHandle wait for them: no callback comes after they return. The bundled plugin's threads, which callback comes
 * on which, and what a callback may call: @ref zent-play-plugin-threads-and-callbacks.
 * A plugin's side of the same (ports, uninvited calls, result conventions):
 * @ref plugin-guide.
 */
#ifndef TOLM_PLAYCTRL_H
#define TOLM_PLAYCTRL_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/** @cond TPLAY_INTERNAL */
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
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** @name Error codes
 *  TPLAY_GetLastError after a failure of the library; a failure inside the
 *  plugin leaves the plugin's own code (ZPP_ERR_* for the bundled plugin). */
/** @{ */

/* Each code on one line, in columns: cmake/ErrorNames.cmake reads the
 * name, value and text from that line. */
/* clang-format off */
#define TPLAY_OK                 0x0E482710u /**< success */
#define TPLAY_ERR_PARAM          0x0E482711u /**< a required pointer is null or a length is zero */
#define TPLAY_ERR_NO_PORT        0x0E482712u /**< the play handle holds no plugin port */
#define TPLAY_ERR_ALLOC          0x0E482716u /**< a memory allocation failed */
#define TPLAY_ERR_FILE           0x0E482717u /**< a file cannot be opened, read or written */
#define TPLAY_ERR_DECODE_TYPE    0x0E482723u /**< no plugin is registered for the decode id */
#define TPLAY_ERR_HANDLE         0x0E482733u /**< the play handle is not known */
#define TPLAY_ERR_NOT_INIT       0x0E482734u /**< the library is not initialised */
#define TPLAY_ERR_PATH_TOO_LONG  0x0E482737u /**< a record file path is longer than 1040 bytes */
#define TPLAY_ERR_ALREADY_SAVING 0x0E482738u /**< a record file is already open for the handle */
#define TPLAY_ERR_PLUGIN         0x0E482739u /**< the plugin cannot serve the request */
#define TPLAY_ERR_MEDIA_HEAD     0x0E48273Bu /**< the media head cannot be analysed or transformed */
#define TPLAY_ERR_RUNTIME_INIT   0x0E48273Cu /**< the runtime library failed to start */
/* clang-format on */
/** @} */

/** Version returned by TPLAY_GetSdkVersion: 2.3.19.8. */
#define TPLAY_SDK_VERSION 0x02031308u

/* ---- Records passed by value to the plugin ------------------------------ */

/** A point in time given to the plugin as the base of a stream's timestamps
 *  (TPLAY_SetGlobalBaseTime); the fields are the plugin's to interpret. */
typedef struct TPLAY_BASE_TIME {
    int32_t nYear;        /**< year, for example 2024 */
    int32_t nMonth;       /**< 1 to 12 */
    int32_t nDay;         /**< 1 to 31 */
    int32_t nHour;        /**< 0 to 23 */
    int32_t nMinute;      /**< 0 to 59 */
    int32_t nSecond;      /**< 0 to 59 */
    int32_t nMillisecond; /**< 0 to 999 */
} TPLAY_BASE_TIME;

/** Pre-recording settings (TPlay_SetPreRecordInfo); the fields are the
 *  plugin's to interpret. The bundled plugin (ZPP_PRERECORD_* in
 *  zent_play_plugin.h): bEnable 1 arms a live port, which keeps the newest
 *  nPreRecordSeconds (1..300) of the stream in memory from a key frame; 2 is
 *  an event: a record file at szSavePath (none when empty) of what was kept
 *  and of the next nPostRecordSeconds (0..300), an event meanwhile extending
 *  it; 0 disarms and ends a clip in progress. */
typedef struct TPLAY_PRERECORD_INFO {
    int32_t bEnable;            /**< 0 off, 1 arm, 2 event (bundled plugin) */
    int32_t nPreRecordSeconds;  /**< seconds kept before the event */
    int32_t nPostRecordSeconds; /**< seconds recorded after it */
    char szSavePath[136];       /**< where the plugin writes, NUL-terminated */
} TPLAY_PRERECORD_INFO;

/* ---- Media heads -------------------------------------------------------- */

/** The 40-byte system media head that starts a private media head ("QTLM"),
 * followed by a stream head of nStreamHeadLen bytes. A stream carries it in
 * network form (nSystemFormat, nEncodeType and nStreamHeadLen big-endian); the
 * library keeps and hands on the host form (those fields little-endian). */
/* Its fields' comments run on past the column limit, beside their fields. */
/* clang-format off */
typedef struct TPLAY_MEDIA_HEAD {
    char chFlag[4];          /**< "QTLM" */
    uint16_t nVersion;       /**< never byte-swapped */
    uint8_t byReserved1[2];  /**< 0 */
    uint16_t nSystemFormat;  /**< system format code: 0xC200 byte stream, 0xC300 RTP (removed by the library), 0xC400 RTP handed on as 0xC200, 0xC500 datagrams, 0xC600 multicast, 0x8001 stored */
    uint16_t nEncodeType;    /**< encoding type code: 0xC000 not stated, 0xC001 H.264, 0xC002 MPEG-4, 0xC003 AV1, 0xC004 Motion JPEG, 0xC005 H.265, 0xC006 no video */
    uint8_t byReserved2[12]; /**< 0 */
    char chDecodeId[10];     /**< decode id, NUL-terminated when shorter; empty means "zent" */
    uint8_t byReserved3;     /**< 0 */
    uint8_t byReserved4[3];  /**< 0 */
    uint16_t nStreamHeadLen; /**< bytes of stream head that follow; 0: none */
} TPLAY_MEDIA_HEAD;
/* clang-format on */

/** What TPLAY_AnalyzeMediaHead finds in a media head (host form). */
typedef struct TPLAY_MEDIA_ANALYZE_INFO {
    TPLAY_MEDIA_HEAD stSysMediaHead;  /**< as found, built for a dahua head, or zero for a native head */
    int32_t iSysMediaHeadLen;         /**< 40 when a system media head is present, else 0 */
    const unsigned char* pStreamHead; /**< the stream head inside the caller's buffer, or null */
    int32_t iStreamHeadLen;           /**< its length, or 0 */
} TPLAY_MEDIA_ANALYZE_INFO;

/** Analyses a media head in host form: a private media head ("QTLM"), a dahua
 *  head (four bytes 0x04) or a native stream head. pMediaHead and
 *  iMediaHeadLen are the head's bytes; pstMediaAnalyzeInfo receives what was
 *  found. Works whether or not the library is initialised. 0 on success, -1
 *  when the head is too short (under 40 bytes, or a zero among its first
 *  four) or not recognised; a null argument also stores TPLAY_ERR_PARAM.
 *  @param pMediaHead the head's bytes, host form
 *  @param iMediaHeadLen bytes at pMediaHead
 *  @param pstMediaAnalyzeInfo receives what was found
 *  @return 0 on success, -1 when the head is too short or not recognised
 */
TPLAY_API int TPLAY_AnalyzeMediaHead(const unsigned char* pMediaHead, int iMediaHeadLen,
                                     TPLAY_MEDIA_ANALYZE_INFO* pstMediaAnalyzeInfo);

/* ---- Capabilities ------------------------------------------------------ */

/** One plugin's capability block, with the decode id it serves. The bundled
 *  plugin writes a ZPP_ABILITY into byAbility. */
typedef struct TPLAY_PLUGIN_ABILITY {
    char szDecodeId[32];          /**< NUL-terminated, at most 31 characters */
    unsigned char byAbility[360]; /**< as the plugin wrote it */
} TPLAY_PLUGIN_ABILITY;

/** Entries of TPLAY_SDK_ABILITY. */
#define TPLAY_MAX_PLUGIN_ABILITY 128

/** What every loaded plugin can do, filled by TPLAY_GetSdkAbility. */
typedef struct TPLAY_SDK_ABILITY {
    uint32_t nMaxNum; /**< entries the record can hold: 128 */
    uint32_t nNum;    /**< supported decode ids found (not the entries filled) */
    TPLAY_PLUGIN_ABILITY stPluginAbility[TPLAY_MAX_PLUGIN_ABILITY]; /**< filled from the first on */
    unsigned char byRes[144];                                       /**< 0 */
} TPLAY_SDK_ABILITY;

/* ---- Callbacks to the application -------------------------------------- */

/* Their calls and threads: "Callbacks" at the top of this file. */
/** Draw callback: the handle, the device context drawn into (the bundled
 *  plugin: the window's drawable, an X11 Window id or an HDC; null when it
 *  plays headless), the user pointer. */
typedef void (*TPLAY_DRAW_CB)(int iPlayHandle, void* hDc, void* pUserData);
/** Overlay draw callback: the handle, three values of the plugin's own, the user pointer. */
typedef void (*TPLAY_IVS_DRAW_CB)(int iPlayHandle, void* pValue1, void* pValue2, void* pValue3, void* pUserData);
/** File-end callback: the handle and the user pointer, once the end has been shown. */
typedef void (*TPLAY_FILE_END_CB)(int iPlayHandle, void* pUserData);
/** Encoding-change callback: the handle and the user pointer, when the pictures change size. */
typedef void (*TPLAY_ENC_TYPE_CHANGE_CB)(int iPlayHandle, void* pUserData);
/** Decode-data callback: the handle, a decoded picture or sound block and its
 *  length, the plugin's frame information (ZPP_FRAME_INFO for the bundled
 *  plugin: I420 pictures, 16-bit PCM), the user pointer. pBuf and pFrameInfo
 *  are valid during the call only. */
typedef void (*TPLAY_DECODE_DATA_CB)(int iPlayHandle, void* pBuf, int nSize, void* pFrameInfo, void* pUserData);
/** Pre-recording callback: the handle, the plugin's data, the user pointer. */
typedef void (*TPLAY_PRE_RECORD_CB)(int iPlayHandle, void* pData, void* pUserData);
/** Snapshot callback: the handle, the path written, 0 or the plugin's error
 *  code (ZPP_OK or ZPP_ERR_*), a value of the plugin's own (null), the user pointer. */
typedef void (*TPLAY_SNAPSHOT_CB)(int iPlayHandle, const char* pszSavePath, int nErrorCode, void* pValue,
                                  void* pUserData);
/** Digital-zoom callback: the handle, a value of the plugin's own, the user pointer. */
typedef void (*TPLAY_DIGITAL_ZOOM_CB)(int iPlayHandle, void* pValue, void* pUserData);

/** @name Data types of the trans-format callback */
/** @{ */
#define TPLAY_TRANS_MEDIA_HEAD 1  /**< the media head, host form */
#define TPLAY_TRANS_STREAM_DATA 2 /**< stream data; also the header packet by default */
/** @} */

/** Trans-format callback: the stream as the library passes it on, the media
 *  head first (data type TPLAY_TRANS_MEDIA_HEAD), then the data
 *  (TPLAY_TRANS_STREAM_DATA, or the header packet's type set with
 *  TPLAY_SetFrameAnalyzeParam), on the thread that feeds the stream or sets
 *  the callback. pData is valid during the call only. */
typedef void (*TPLAY_TRANS_FORMAT_CB)(int iPlayHandle, unsigned int nDataType, unsigned char* pData,
                                      unsigned int nDataLen, void* pUserData);

/* ---- Lifecycle and errors ---------------------------------------------- */
/** @name Lifecycle and errors
 * See @ref tplay_results for results and errors. */
/** @{ */

/** Starts the library (counted). 0 on success, -1 when the runtime fails to
 *  start (logged with TPLAY_ERR_RUNTIME_INIT). The first call sets the process's current
 *  directory to the directory of its executable (relative paths given later
 *  are taken from there) and loads the play plugins; a plugin that does not
 *  load leaves no trace but a TPLAY_GetPlayHandle that fails with
 *  TPLAY_ERR_DECODE_TYPE (tplay doctor tells why). Must not run concurrently
 *  with any other call.
 *  @return 0 on success, -1 when the runtime fails to start
 */
TPLAY_API int TPLAY_Init(void);
/** Stops the library when the count returns to zero: every play handle is
 *  released (playback stopped, recordings closed) and the plugins are
 *  unloaded. Always 0. Must not run concurrently with any other call.
 *  @return 0
 */
TPLAY_API int TPLAY_Fini(void);
/** Fills *pstAbility with the capability block of every loaded plugin (the
 *  bundled plugin's block is a ZPP_ABILITY). 0, or -1 for a null pointer;
 *  TPLAY_ERR_NOT_INIT (as the result) while the library is not initialised.
 *  @param pstAbility receives every loaded plugin's capability block
 *  @return 0 on success, -1 for a null pointer; TPLAY_ERR_NOT_INIT while the library is not initialised
 */
TPLAY_API int TPLAY_GetSdkAbility(TPLAY_SDK_ABILITY* pstAbility);
/** The calling thread's last error; reading resets it to 0. TPLAY_OK after a
 *  success, TPLAY_ERR_* after a failure of the library, the plugin's code
 *  (ZPP_ERR_*) after a failure inside the plugin; a few calls leave 0 after
 *  success. Returns TPLAY_ERR_NOT_INIT while the library is not initialised.
 *  tolm_playctrl_errors.h turns a code into its name and text.
 *  @return the code (0 when none is stored), or TPLAY_ERR_NOT_INIT while the library is not initialised
 */
TPLAY_API uint32_t TPLAY_GetLastError(void);
/** Always TPLAY_SDK_VERSION, at any time.
 *  @return TPLAY_SDK_VERSION
 */
TPLAY_API uint32_t TPLAY_GetSdkVersion(void);

/** @} */

/* ---- Play handles ------------------------------------------------------ */
/** @name Play handles
 * See @ref tplay_results for results and errors. */
/** @{ */

/** A new play handle. pszDecodeId names the plugin ("zent", "dahua", "db33",
 *  matched exactly; the bundled plugin serves all three): the handle is bound
 *  at once and every later call reaches the plugin. With null or "" the
 *  handle is bound when a stream or file is opened on it, by the head the
 *  library reads; until then it has no port. Returns the handle, or -1:
 *  TPLAY_ERR_DECODE_TYPE for a decode id without a loaded plugin,
 *  TPLAY_ERR_ALLOC.
 *  @param pszDecodeId the plugin's decode id, or null or "" to bind at the open
 *  @return the new handle (0 or above), or -1 on failure
 */
TPLAY_API int TPLAY_GetPlayHandle(const char* pszDecodeId);
/** Stops what iPlayHandle plays or records, returns its port to the plugin
 *  and releases it. No callback comes after it returns. Handles are created
 *  and released one at a time: a callback that creates or frees a handle
 *  while this call stops its plugin waits for the release, which waits for
 *  the callback, so call TPLAY_Stop first. A call still running on the
 *  handle on another thread finishes with the port, which goes back to the
 *  plugin when it returns. TPLAY_ERR_HANDLE for a handle that is not known.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure
 */
TPLAY_API int TPLAY_FreePlayHandle(int iPlayHandle);

/** @} */

/* ---- Operations on a play handle ---------------------------------------
 * Each takes the play handle first; their results and errors follow the
 * rule of "Results and errors" at the top of this file. */

/** @name Stream set-up, input and decoding
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Stream open mode, read when playing starts: ZPP_STREAM_REALTIME (0,
 *  default: each picture shown as soon as decoded) or ZPP_STREAM_FILE (1:
 *  paced by timestamps). Before the stream opens the library keeps nMode,
 *  returns 0 and hands it on at TPLAY_OpenStream.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nMode ZPP_STREAM_REALTIME or ZPP_STREAM_FILE (bundled plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetStreamOpenMode(int iPlayHandle, int nMode);
/** The base time of the stream's timestamps (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param stBaseTime the base time
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetGlobalBaseTime(int iPlayHandle, TPLAY_BASE_TIME stBaseTime);
/** Decode engine nEngine: ZPP_DECODE_SOFTWARE (0); ZPP_DECODE_HARDWARE (1)
 *  fails with ZPP_ERR_NOT_AVAILABLE.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nEngine ZPP_DECODE_SOFTWARE or ZPP_DECODE_HARDWARE (bundled plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDecodeEngineEx(int iPlayHandle, int nEngine);
/** Error concealment: nErc 0 off, above 0 on (default), from the next play.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nErc 0 off, above 0 on
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDecodeERC(int iPlayHandle, int nErc);
/** Writes the decode engine to pEngine (an int* for the bundled plugin:
 *  ZPP_DECODE_SOFTWARE).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pEngine receives the engine: an int* for the bundled plugin
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetDecodeEngine(int iPlayHandle, void* pEngine);
/** Pictures queued between decoding and display: nCount 0 (6) to 50, read
 *  when playing starts. Before the stream opens the library keeps it and
 *  returns 0; it is handed on at TPLAY_OpenStream (not at TPLAY_OpenFile).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nCount pictures queued, 0 (the default, 6) to 50
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDisplayBuf(int iPlayHandle, int nCount);
/** Opens a live stream. pMediaHead and iMediaHeadLen are the stream's media
 *  head: a private media head in network form (system media head "QTLM"
 *  followed by its stream head), a dahua head, or a native stream head; on a
 *  bound handle also null and 0 (the bundled plugin then probes the data:
 *  PS, TS, raw H.264/H.265). nBufSize is the plugin's source buffer in bytes
 *  (bundled plugin: 0 gives ZPP_DEFAULT_SOURCE_BUF, 4 MiB; at least 64 KiB,
 *  at most 256 MiB). An unbound handle is bound to the plugin the head names
 *  and the plugin gets a native stream head the library builds; a bound
 *  handle's plugin gets the head unchanged. Settings kept before the open
 *  (open mode, display buffer, window type 1, callbacks) are handed on; the
 *  trans-format callback gets the media head. -1 with TPLAY_ERR_PARAM (a
 *  length below 0 or above 65,535, a null head with a length, no head for
 *  an unbound handle), TPLAY_ERR_MEDIA_HEAD (head not understood),
 *  TPLAY_ERR_ALLOC (the media head copy, the packet parsing buffers or the
 *  head handed to the trans-format callback could not be allocated),
 *  TPLAY_ERR_PLUGIN (also for window type 1 with a plugin that has no
 *  Play_SetWindowType), or the plugin's code. Called from inside the
 *  trans-format callback for its own handle, the stream is re-opened in the
 *  plugin but the packet parsing in use stays.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pMediaHead the stream's media head, network form; null on a bound handle to let the plugin probe
 *  @param iMediaHeadLen bytes at pMediaHead, 0 to 65,535
 *  @param nBufSize the plugin's source buffer in bytes; 0: its default
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_OpenStream(int iPlayHandle, unsigned char* pMediaHead, int iMediaHeadLen, uint64_t nBufSize);
/** Feeds nSize bytes of the stream at pData. The block reaches the plugin
 *  only between a successful TPLAY_Play and TPLAY_Stop; at other times the
 *  call returns 0 and the plugin sees nothing (it is still recorded and
 *  passed to the trans-format callback). For a stream whose system format
 *  carries RTP (0xC300, 0xC400; unbound handles only) each block starts with
 *  an RTP header, which is removed; a block without an RTP payload, or whose
 *  CSRC list or extension header reaches past its end, is dropped: 0, and
 *  nothing is passed on. A null block with a size: -1 with TPLAY_ERR_PARAM.
 *  The bundled plugin takes a whole block or nothing: ZPP_ERR_BUF_FULL means
 *  nothing was kept, give it again later; such a block is neither recorded
 *  nor passed to the trans-format callback (the one given again is). After
 *  another failure of the plugin the block is still recorded and passed on.
 *  A record file that does not take the data: -1 with TPLAY_ERR_FILE, the
 *  data still passed on. Called from inside the trans-format callback for
 *  its own handle: -1 with TPLAY_ERR_PARAM, nothing taken (the block being
 *  delivered is not done).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pData the block's bytes
 *  @param nSize bytes at pData
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_InputStreamData(int iPlayHandle, unsigned char* pData, uint64_t nSize);
/** Passes a stream to the trans-format callback without a plugin: nDataType
 *  TPLAY_TRANS_MEDIA_HEAD (1) with the media head (as for TPLAY_OpenStream)
 *  first, then any other type with stream data, nSize bytes at pData. With
 *  frame analysis on, a native stream is cut into packets and delivered from
 *  its first header packet on. -1 with TPLAY_ERR_PARAM for a null head,
 *  TPLAY_ERR_MEDIA_HEAD for a head not understood. Stream data given from
 *  inside the trans-format callback for its own handle: -1 with
 *  TPLAY_ERR_PARAM, nothing taken.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nDataType TPLAY_TRANS_MEDIA_HEAD for the media head, any other type for stream data
 *  @param pData the head's or the data's bytes
 *  @param nSize bytes at pData
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_InputTransformData(int iPlayHandle, int nDataType, unsigned char* pData, uint64_t nSize);
/** Bytes given and not yet read out of the plugin's source buffer (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetSourceBufferRemain(int iPlayHandle);
/** A buffer figure (count) of kind nType: ZPP_BUF_SOURCE_USED (0),
 *  ZPP_BUF_SOURCE_SIZE (1), ZPP_BUF_DISPLAY_QUEUED (2).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType ZPP_BUF_SOURCE_USED, ZPP_BUF_SOURCE_SIZE or ZPP_BUF_DISPLAY_QUEUED (bundled plugin)
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetBufferValue(int iPlayHandle, int nType);
/** Drops what the plugin's source buffer holds.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_ResetSourceBuffer(int iPlayHandle);
/** Private data of the plugin (count); the bundled plugin has none.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetSpecialData(int iPlayHandle);
/** As TPLAY_GetSpecialData, the plugin's second kind.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetSpecialDataEx(int iPlayHandle);
/** Display of lost frames, three values (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nValue1 1: every picture is drawn, the window keeping playback waiting (bundled plugin); 0: the newest picture
 *  @param nValue2 a value of the plugin's own
 *  @param nValue3 a value of the plugin's own
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_PlayDisplayLostFrames(int iPlayHandle, int nValue1, int nValue2, int nValue3);
/** Decoding threads nNum: 0 (the decoder chooses, default) to
 *  ZPP_MAX_DECODE_THREADS (16), from the next play.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nNum decoding threads, 0 (the decoder chooses) to 16
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_PlaySetDecodeThreadNum(int iPlayHandle, int nNum);
/** B frames: nNum 0 decodes them, above 0 leaves them all undecoded, from the
 *  next play.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nNum 0 decodes B frames, above 0 leaves them undecoded
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_ThrowBFrameNum(int iPlayHandle, int nNum);
/** Frames decoded: ZPP_DECODE_ALL (0) or ZPP_DECODE_KEY_ONLY (1), at once.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType ZPP_DECODE_ALL or ZPP_DECODE_KEY_ONLY (bundled plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDecodeFrameType(int iPlayHandle, int nType);
/** bSkip 1: pictures the decoder marks damaged are not handed on; 0 (default).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param bSkip 1 drops damaged pictures, 0 hands them on
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SkipErrorData(int iPlayHandle, unsigned char bSkip);
/** How a live stream is demuxed: nModel ZPP_DEMUX_AUTO (0, default),
 *  ZPP_DEMUX_NATIVE (1), ZPP_DEMUX_PROBE (2, nValue the bytes probed, 0: 1
 *  MiB); at the next TPLAY_OpenStream.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nModel ZPP_DEMUX_AUTO, ZPP_DEMUX_NATIVE or ZPP_DEMUX_PROBE (bundled plugin)
 *  @param nValue with ZPP_DEMUX_PROBE, the bytes probed (0: 1 MiB)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDemuxModel(int iPlayHandle, int nModel, int nValue);
/** Packet parsing of the handle's stream, for recording and the trans-format
 *  callback: nParserBufSize the parser's buffer (the largest packet, default
 *  1 MiB), nHeaderBufSize the header packet's buffer (1 MiB), nCacheBufSize
 *  the cache of the current group (2 MiB), nHeaderDataType the data type the
 *  header packet is delivered with (2), nChunkSize the piece size of cache
 *  deliveries (102,400); each replaced only when above 0. bEnable 1 turns
 *  parsing on. Takes effect at the next TPLAY_OpenStream or transform media
 *  head, and only for a native stream head with framed packing (not behind a
 *  private media head). Works before TPLAY_Init too (then the handle is not
 *  known).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nParserBufSize the parser's buffer in bytes (the largest packet); 0 keeps 1 MiB
 *  @param nHeaderBufSize the header packet's buffer in bytes; 0 keeps 1 MiB
 *  @param nCacheBufSize the cache of the current group in bytes; 0 keeps 2 MiB
 *  @param nHeaderDataType the data type the header packet is delivered with; 0 keeps 2
 *  @param nChunkSize the piece size of cache deliveries; 0 keeps 102,400
 *  @param bEnable 1 turns packet parsing on, 0 off
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetFrameAnalyzeParam(int iPlayHandle, int nParserBufSize, int nHeaderBufSize, int nCacheBufSize,
                                         int nHeaderDataType, int nChunkSize, unsigned char bEnable);
/** Joins the handle to synchronised group nGroup (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nGroup the group (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetSycGroup(int iPlayHandle, int nGroup);
/** The time zone nTimeZone of the stream's times (plugin). Leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nTimeZone the time zone (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetSupplementaryTimeZone(int iPlayHandle, int nTimeZone);
/** Writes the time zone to pTimeZone (plugin). Leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pTimeZone receives the time zone (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetSupplementaryTimeZone(int iPlayHandle, void* pTimeZone);
/** Marks the end of a live stream: what is buffered plays out, then the
 *  file-end callback comes. Leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetStreamNoPlayEnd(int iPlayHandle);

/** @} */

/** @name Recording
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Records the stream to pszFileName (at most 1040 bytes of path; relative
 *  to the executable's directory): the media head the plugin was given, then
 *  the stream data (when the stream is cut into packets: from the first
 *  packet after a header packet, led by that header packet and the group
 *  cached since it), then a 40-byte trailing head at TPLAY_CloseSaveFile. At any time
 *  after the open. -1 with TPLAY_ERR_PARAM, TPLAY_ERR_PATH_TOO_LONG,
 *  TPLAY_ERR_ALREADY_SAVING or TPLAY_ERR_FILE.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pszFileName the record file's path, UTF-8, at most 1040 bytes
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SaveFile(int iPlayHandle, const char* pszFileName);
/** Writes the trailing head and closes the record file; 0 when none is open.
 *  -1 with TPLAY_ERR_FILE when the file does not take it.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_CloseSaveFile(int iPlayHandle);
/** The plugin's pre-recording callback pfnCallback with pUserData (plugin).
 *  The bundled plugin hands pData as a ZPP_PRERECORD_DATA: each block of a
 *  clip as it is written, an error, and one end per clip.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the pre-recording callback
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPlay_SetPreRecordCallBack(int iPlayHandle, TPLAY_PRE_RECORD_CB pfnCallback, void* pUserData);
/** The plugin's pre-recording settings (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param stInfo the settings
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPlay_SetPreRecordInfo(int iPlayHandle, TPLAY_PRERECORD_INFO stInfo);

/** @} */

/** @name Files and file position
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Opens the file pszFileName (UTF-8 path; relative to the executable's
 *  directory). On an unbound handle the library reads the file's first 40
 *  bytes to bind it (the file must be that long and writable), on a bound
 *  one only the plugin reads it. The bundled plugin plays native record
 *  files and every file libavformat opens (ZPP_ERR_FILE_OPEN,
 *  ZPP_ERR_FILE_FORMAT). Draw, encoding-change, decode-data and file-end
 *  callbacks set before are registered.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pszFileName the file's path, UTF-8
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_OpenFile(int iPlayHandle, const char* pszFileName);
/** Played time / file time, 0.0 to 1.0; -1.0 on failure.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the position, 0.0 to 1.0; -1.0 on failure (@ref tplay_results)
 */
TPLAY_API float TPLAY_GetFilePlayPos(int iPlayHandle);
/** Seeks to fPos (0.0 to 1.0) of the file's time.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param fPos the position, 0.0 (start) to 1.0 (end) of the file's time
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetFilePlayPos(int iPlayHandle, float fPos);
/** The file's duration in milliseconds (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetFileTime(int iPlayHandle);
/** Video frames in the file (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetFileTotalFrames(int iPlayHandle);
/** Pictures shown since TPLAY_Play (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetFilePlayedFrames(int iPlayHandle);
/** Milliseconds of the picture shown from the file's first timestamp (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetFilePlayedTime(int iPlayHandle);
/** Index, from 0, of the picture shown (count: 0 is also frame 0).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetFileCurrentFrame(int iPlayHandle);
/** Seeks to frame nFrame, counted from 0 in presentation order.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nFrame the frame's index, from 0
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetFileCurrentFrame(int iPlayHandle, uint64_t nFrame);
/** Pauses and shows the picture before the current one.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FileOneByOneBack(int iPlayHandle);
/** Seeks to nTime milliseconds from the start of the file.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nTime milliseconds from the file's first timestamp
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetPlayedTimeEx(int iPlayHandle, uint64_t nTime);

/** @} */

/** @name Playback
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Starts (or resumes) playing. hWnd is the window to draw into: an X11
 *  window id on Linux, an HWND on Windows, or null for no display. The
 *  bundled plugin draws every picture into it through SDL2, scaled to the
 *  window (docs/zent-play-plugin.md, "Window and sound"); with null, or
 *  without a window system, it plays headless. Stream data reaches the
 *  plugin only from here on.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param hWnd the window to draw into: an X11 window id on Linux, an HWND on Windows, or null for none
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_Play(int iPlayHandle, void* hWnd);
/** Stops playing; stream data not yet played is dropped, the stream or file
 *  stays open. No callback comes after it returns.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_Stop(int iPlayHandle);
/** Halves the speed (bundled plugin: down to 1/16).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_Slow(int iPlayHandle);
/** Doubles the speed (bundled plugin: up to 16 times).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_Fast(int iPlayHandle);
/** bPause 1 holds presentation, 0 resumes.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param bPause 1 pauses, 0 resumes
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_Pause(int iPlayHandle, unsigned char bPause);
/** Pauses and shows the next picture.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_OneByOne(int iPlayHandle);
/** Plays a file backwards from the current picture.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_ReversePlay(int iPlayHandle);
/** Shows the current picture again.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_RefreshPlay(int iPlayHandle);
/** Automatic refresh (plugin): bAutoRefresh 1 on, every nInterval. True on
 *  success; leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param bAutoRefresh 1 on, 0 off
 *  @param nInterval milliseconds between refreshes (bundled plugin: 10 to 10,000)
 *  @return true on success, false on failure (@ref tplay_results)
 */
TPLAY_API bool TPLAY_AutoRefreshPlay(int iPlayHandle, unsigned char bAutoRefresh, int nInterval);
/** Tells the synchronised group the handle's position (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_NotifySyncPosition(int iPlayHandle);
/** Stretched display, two values (plugin). Leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nValue1 1 fills the window, 0 keeps the aspect (bundled plugin)
 *  @param nValue2 a value of the plugin's own (bundled plugin: 0)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetStretchPlay(int iPlayHandle, int nValue1, int nValue2);

/** @} */

/** @name Stream information
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Frames per 100 seconds (2500 = 25 fps) while playing (count).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the figure; 0 on failure, told from an answer of 0 by TPLAY_GetLastError (@ref tplay_results)
 */
TPLAY_API uint64_t TPLAY_GetCurrentFrameRate(int iPlayHandle);
/** Writes the codec of the picture shown to pFormat (an int* for the bundled
 *  plugin: ZPP_CODEC_*). 0 on success, -1 on failure; 0 while the library is
 *  not initialised.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pFormat receives the codec: an int* for the bundled plugin (ZPP_CODEC_*)
 *  @return 0 on success, -1 on failure (@ref tplay_results); 0 while the library is not initialised
 */
TPLAY_API int TPLAY_GetVideoFormat(int iPlayHandle, void* pFormat);
/** Writes the container to pFormat (an int* for the bundled plugin:
 *  ZPP_SYSTEM_*). 0 on success, -1 on failure; 0 while the library is not
 *  initialised.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pFormat receives the container: an int* for the bundled plugin (ZPP_SYSTEM_*)
 *  @return 0 on success, -1 on failure (@ref tplay_results); 0 while the library is not initialised
 */
TPLAY_API int TPLAY_GetSystemFormat(int iPlayHandle, void* pFormat);
/** Writes the width and height in pixels of the picture shown to *pWidth and
 *  *pHeight (both needed).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pWidth receives the width in pixels
 *  @param pHeight receives the height in pixels
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetPictureSize(int iPlayHandle, int* pWidth, int* pHeight);

/** @} */

/** @name Display
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Writes the colour adjustment to the four pointers (all needed; plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pBrightness receives the brightness
 *  @param pContrast receives the contrast
 *  @param pSaturation receives the saturation
 *  @param pHue receives the hue
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetColorParam(int iPlayHandle, int* pBrightness, int* pContrast, int* pSaturation, int* pHue);
/** Sets the colour adjustment (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nBrightness brightness (bundled plugin: 0 to 128, 64 as decoded)
 *  @param nContrast contrast (bundled plugin: 0 to 128, 64 as decoded)
 *  @param nSaturation saturation (bundled plugin: 0 to 128, 64 as decoded)
 *  @param nHue hue (bundled plugin: 0 to 128, 64 as decoded)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetColorParam(int iPlayHandle, int nBrightness, int nContrast, int nSaturation, int nHue);
/** The display device nDevice to draw with (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nDevice the display device (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDDrawDevice(int iPlayHandle, int nDevice);
/** Digital zoom in window hWnd (X11 window id, HWND, or null), reported to
 *  pfnCallback with pUserData.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param hWnd the window the zoomed rectangle fills: an X11 window id, an HWND, or null for the play window
 *  @param pfnCallback told the zoom rectangle (a ZPP_RECT* for the bundled plugin)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_EnterDigitalZoom(int iPlayHandle, void* hWnd, TPLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUserData);
/** Ends the digital zoom.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_LeaveDigitalZoom(int iPlayHandle);
/** The zoom given by pZoom (needed; plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pZoom the zoom rectangle (a ZPP_RECT* for the bundled plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDisplayZoom(int iPlayHandle, void* pZoom);
/** Display region nRegion: the rectangle pRect (plugin) of the picture shown
 *  in window hWnd (X11 window id, HWND), bEnable 1 on, 0 off.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nRegion the region's number (bundled plugin: 1 to 15)
 *  @param pRect the source rectangle (a ZPP_RECT* for the bundled plugin; null: the whole picture)
 *  @param hWnd the region's window: an X11 window id or an HWND
 *  @param bEnable 1 shows the region, 0 ends it
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDisplayRegion(int iPlayHandle, int nRegion, void* pRect, void* hWnd, unsigned char bEnable);
/** Rotates the display by nAngle (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nAngle the angle (bundled plugin: 0, 90, 180 or 270 degrees clockwise)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetRotateAngle(int iPlayHandle, int nAngle);
/** Private data of kind nType drawn (bRender 1) or not (0) (plugin;
 *  bundled plugin: the analytics metadata of native streams over the picture
 *  in its windows, kinds ZPP_PRIVATE_OBJECTS, _RULES, _TEXT).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind of private data (plugin)
 *  @param bRender 1 draws it, 0 does not
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_RenderPrivateData(int iPlayHandle, int nType, unsigned char bRender);
/** As TPLAY_RenderPrivateData, with a sub-kind nSubType (bundled plugin:
 *  ZPP_RULE_LINE or ZPP_RULE_POLYGON of ZPP_PRIVATE_RULES, ZPP_SUBKIND_ALL).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind of private data (plugin)
 *  @param nSubType its sub-kind (plugin)
 *  @param bRender 1 draws it, 0 does not
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_RenderPrivateDataEx(int iPlayHandle, int nType, int nSubType, unsigned char bRender);
/** Overlay of private information of kind nType on (1) or off (0) (plugin;
 *  bundled plugin: what is drawn with each object, ZPP_OVERLAY_ID, _SCORE,
 *  _LABEL). TPLAY_ERR_NO_PORT when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind of private information (plugin)
 *  @param bEnable 1 on, 0 off
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetOverlayPriInfoFlag(int iPlayHandle, int nType, unsigned char bEnable);
/** Window type nWndType (bundled plugin: ZPP_WINDOW_NATIVE 0, the plugin
 *  draws into the window of TPLAY_Play; ZPP_WINDOW_APP 1, pictures only
 *  through the display callbacks), decode type nDecodeType and display
 *  engine nDisplayEngine (plugin). Before the stream opens the library keeps
 *  them and hands them on at TPLAY_OpenStream when the type is 1. Leaves 0
 *  after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nWndType ZPP_WINDOW_NATIVE or ZPP_WINDOW_APP (bundled plugin)
 *  @param nDecodeType the decode type (plugin; bundled plugin: 0)
 *  @param nDisplayEngine the display engine (plugin; bundled plugin: 0)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetWindowType(int iPlayHandle, int nWndType, int nDecodeType, int nDisplayEngine);
/** The render node of three values, written to pValue4 and pValue5 (plugin).
 *  True on success; leaves 0 after success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nValue1 the node's kind (bundled plugin: ZPP_RENDER_NODE_I420)
 *  @param nValue2 bytes at pValue4 (bundled plugin)
 *  @param nValue3 a value of the plugin's own (bundled plugin: 0)
 *  @param pValue4 receives the picture (bundled plugin: packed I420)
 *  @param pValue5 receives its description (a ZPP_FRAME_INFO* for the bundled plugin)
 *  @return true on success, false on failure (@ref tplay_results)
 */
TPLAY_API bool TPLAY_GetRenderNode(int iPlayHandle, int nValue1, int nValue2, int nValue3, void* pValue4,
                                   void* pValue5);

/** @} */

/** @name Audio
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Plays the handle's sound.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_PlaySound(int iPlayHandle);
/** Stops the handle's sound.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_StopSound(int iPlayHandle);
/** Plays the handle's sound beside other handles' sound.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_PlaySoundShare(int iPlayHandle);
/** Stops the shared sound.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_StopSoundShare(int iPlayHandle);
/** The volume (plugin's scale); 0xFFFFFFFF on failure.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return the volume; 0xFFFFFFFF on failure (@ref tplay_results)
 */
TPLAY_API uint32_t TPLAY_GetVolume(int iPlayHandle);
/** Sets the volume nVolume (plugin's scale).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nVolume the volume (bundled plugin: 0 to 0xFFFF)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetVolume(int iPlayHandle, int nVolume);
/** Scales the sound's waveform by nCoefficient (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nCoefficient the scale (bundled plugin: -100 to 100, samples times (100 + n) %)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_AdjustWaveAudio(int iPlayHandle, int nCoefficient);
/** True while the handle's sound plays.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return true while the sound plays; false when it does not, or on failure (@ref tplay_results)
 */
TPLAY_API bool TPLAY_GetSoundStatus(int iPlayHandle);

/** @} */

/** @name Snapshots and pictures
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Writes the current picture to pszSavePath (needed; bundled plugin: BMP
 *  for a path ending in .bmp, else JPEG) and reports to pfnCallback with
 *  pUserData. Playing: returns at once, the picture is written on the
 *  plugin's thread; not playing: written before it returns.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pszSavePath the picture file's path, UTF-8
 *  @param pfnCallback told the outcome (may be null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_StartSnapShot(int iPlayHandle, const char* pszSavePath, TPLAY_SNAPSHOT_CB pfnCallback,
                                  void* pUserData);
/** Drops a snapshot not yet written.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_StopSnapShot(int iPlayHandle);
/** Encodes the picture shown as JPEG into pBuf of nBufSize bytes and writes
 *  its length to pJpegSize (an unsigned int*). With pBuf null or too small
 *  the bundled plugin fails with ZPP_ERR_BUF_TOO_SMALL and writes the size
 *  needed to *pJpegSize: ask with a null buffer, then call again.
 *  TPLAY_ERR_NO_PORT when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pBuf receives the JPEG; null to ask the size
 *  @param nBufSize bytes at pBuf
 *  @param pJpegSize receives the JPEG's length, or the size needed (an unsigned int*)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetJPEG(int iPlayHandle, void* pBuf, int nBufSize, void* pJpegSize);
/** As TPLAY_GetJPEG, a 24-bit BMP; its length goes to pBmpSize (an unsigned
 *  int*). TPLAY_ERR_NO_PORT when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pBuf receives the BMP; null to ask the size
 *  @param nBufSize bytes at pBuf
 *  @param pBmpSize receives the BMP's length, or the size needed (an unsigned int*)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_GetBMP(int iPlayHandle, void* pBuf, int nBufSize, void* pBmpSize);
/** Writes the picture at pBuf (nSize bytes, nWidth x nHeight pixels, pixel
 *  format nType: ZPP_PIXEL_I420 for the bundled plugin) as a JPEG file
 *  pszFile (a const char* path). The handle only finds the plugin.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pBuf the picture's bytes
 *  @param nSize bytes at pBuf
 *  @param nWidth the picture's width in pixels
 *  @param nHeight the picture's height in pixels
 *  @param nType the pixel format (ZPP_PIXEL_I420 for the bundled plugin)
 *  @param pszFile the file to write: a const char* path, UTF-8
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_ConvertToJpegFile(int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType,
                                      void* pszFile);
/** As TPLAY_ConvertToJpegFile, a BMP file.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pBuf the picture's bytes
 *  @param nSize bytes at pBuf
 *  @param nWidth the picture's width in pixels
 *  @param nHeight the picture's height in pixels
 *  @param nType the pixel format (ZPP_PIXEL_I420 for the bundled plugin)
 *  @param pszFile the file to write: a const char* path, UTF-8
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_ConvertToBmpFile(int iPlayHandle, void* pBuf, int nSize, int nWidth, int nHeight, int nType,
                                     void* pszFile);
/** JPEG quality nQuality, 1 to 100 (default 90), for every handle of the plugin.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nQuality the quality, 1 to 100
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetJpegQuality(int iPlayHandle, int nQuality);

/** @} */

/** @name Callback registration
 * Each takes the callback and the user pointer it is called with; see @ref tplay_callbacks. */
/** @{ */
/** The draw callback, after every picture shown; null stops it.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback; null stops it
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDrawCallback(int iPlayHandle, TPLAY_DRAW_CB pfnCallback, void* pUserData);
/** The overlay draw callback; null stops it (bundled plugin: for each
 *  picture shown, the metadata text in force for it, its length and the
 *  picture's timestamp; see zent_play_plugin.h).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback; null stops it
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetIVSDrawCallback(int iPlayHandle, TPLAY_IVS_DRAW_CB pfnCallback, void* pUserData);
/** The trans-format callback: the media head at once when a stream is open,
 *  then the stream from the next header packet on (with frame analysis) or
 *  every block; null stops it. Works without a port. A consumer joining
 *  late (with frame analysis) gets the header packet and the current group
 *  from its start, or, when the group cache lost part of that group, waits
 *  for the next group: it never starts with a hole.
 *
 *  Called from another thread, this waits for a delivery in progress, so
 *  the previous function is no longer running once it returns. Called from
 *  inside the callback for its own handle (to stop it, or to set another
 *  one) it returns at once, and the change holds from the next delivery.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback; null stops it
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetTransFormatCallback(int iPlayHandle, TPLAY_TRANS_FORMAT_CB pfnCallback, void* pUserData);
/** The file-end callback (needed): once the end of a file, or of a stream
 *  marked with TPLAY_SetStreamNoPlayEnd, has been shown.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetFileEndCallback(int iPlayHandle, TPLAY_FILE_END_CB pfnCallback, void* pUserData);
/** The encoding-change callback (needed): the pictures change size.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetEncTypeChangeCallBack(int iPlayHandle, TPLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUserData);
/** The decode-data callback (needed): every picture and sound block as it is
 *  decoded. Shares its user pointer with TPLAY_SetDecodeDataCallBackEx.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDecodeDataCallBack(int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUserData);
/** The display callback (needed), a function of TPLAY_DECODE_DATA_CB's form
 *  called with the plugin's port value first: every picture when it is
 *  shown. Returns 0 and is dropped on a handle without a port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback a function of TPLAY_DECODE_DATA_CB's form (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDisplayCallBackYUV(int iPlayHandle, void* pfnCallback, void* pUserData);
/** As TPLAY_SetDecodeDataCallBack, pictures only; register it after the open.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback the callback (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetDecodeDataCallBackEx(int iPlayHandle, TPLAY_DECODE_DATA_CB pfnCallback, void* pUserData);
/** The decryption-type callback of kind nType (plugin). TPLAY_ERR_NO_PORT
 *  when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind (plugin)
 *  @param pfnCallback the callback (plugin's form)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetEncryptTypeCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);
/** The additional-data callback of kind nType (plugin; bundled plugin:
 *  every metadata or private packet read, ZPP_ADDITION_CB). TPLAY_ERR_NO_PORT
 *  when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind (plugin)
 *  @param pfnCallback the callback (plugin's form)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetAdditionDataCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);
/** The render-node callback of kind nType with the value pValue (plugin).
 *  TPLAY_ERR_NO_PORT when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the node's kind (bundled plugin: ZPP_RENDER_NODE_I420)
 *  @param pValue a value of the plugin's own (bundled plugin: null)
 *  @param pfnCallback the callback (bundled plugin: of the display callbacks' form)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetRenderNodeCallBack(int iPlayHandle, int nType, void* pValue, void* pfnCallback, void* pUserData);
/** A second display callback (as TPLAY_SetDisplayCallBackYUV, called right
 *  after it); null stops it. True on success; leaves 0 after success;
 *  TPLAY_ERR_NO_PORT when the handle has no port.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pfnCallback a function of TPLAY_DECODE_DATA_CB's form; null stops it
 *  @param pUserData handed back to the callback as its last argument
 *  @return true on success, false on failure (@ref tplay_results)
 */
TPLAY_API bool TPLAY_RegisterDisplayCallBack(int iPlayHandle, void* pfnCallback, void* pUserData);
/** The run-time information callback (needed) for kind nType (bundled
 *  plugin: 0 all, or ZPP_RUNTIME_*), void cb(int nPort, ZPP_RUNTIME_INFO*,
 *  void* pUserData), called with the plugin's port value first. True on
 *  success.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the kind reported (bundled plugin: 0 for all, or ZPP_RUNTIME_*)
 *  @param pfnCallback void cb(int nPort, ZPP_RUNTIME_INFO*, void* pUserData) for the bundled plugin (not null)
 *  @param pUserData handed back to the callback as its last argument
 *  @return true on success, false on failure (@ref tplay_results)
 */
TPLAY_API bool TPLAY_SetRunTimeInfoCallBack(int iPlayHandle, int nType, void* pfnCallback, void* pUserData);

/** @} */

/** @name Stream decryption
 * See @ref tplay_results for results and errors. */
/** @{ */
/** The key pKey (needed) of nKeyLen bytes and kind nKeyType (plugin).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nKeyType the key's kind (plugin)
 *  @param pKey the key's bytes
 *  @param nKeyLen bytes at pKey
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SetSecretKey(int iPlayHandle, int nKeyType, void* pKey, int nKeyLen);

/** @} */

/** @name Fisheye correction (plugin values throughout)
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Turns fisheye correction on.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_Enable(int iPlayHandle);
/** Turns fisheye correction off.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_Disable(int iPlayHandle);
/** The correction set-up nConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nConfig the set-up (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetConfig(int iPlayHandle, int nConfig);
/** Creates a sub-port for place nPlace and correction nCorrectType; its
 *  number goes to pSubPort (needed).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pSubPort receives the sub-port's number
 *  @param nPlace where the camera is mounted (plugin)
 *  @param nCorrectType the correction (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_GetSubPort(int iPlayHandle, void* pSubPort, int nPlace, int nCorrectType);
/** Deletes sub-port nSubPort.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_DelSubPort(int iPlayHandle, int nSubPort);
/** Sets sub-port nSubPort's parameters from pParam (needed).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param pParam the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetParam(int iPlayHandle, int nSubPort, void* pParam);
/** Writes sub-port nSubPort's parameters to pParam (needed).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param pParam receives the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_GetParam(int iPlayHandle, int nSubPort, void* pParam);
/** Sub-port nSubPort's window hWnd (X11 window id, HWND, or null).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param hWnd the sub-port's window: an X11 window id, an HWND, or null
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetWnd(int iPlayHandle, int nSubPort, void* hWnd);
/** Writes view parameter nType of sub-port nSubPort to pValue.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param nType the view parameter (plugin)
 *  @param pValue receives the value (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_GetViewParam(int iPlayHandle, int nSubPort, int nType, void* pValue);
/** Sets view parameter nType of sub-port nSubPort to fValue.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param nType the view parameter (plugin)
 *  @param fValue the value (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetViewParam(int iPlayHandle, int nSubPort, int nType, float fValue);
/** Sets correction effect nType of sub-port nSubPort to fValue.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param nType the effect (plugin)
 *  @param fValue the value (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetCorrectEffect(int iPlayHandle, int nSubPort, int nType, float fValue);
/** Sub-port nSubPort's callback, called with the plugin's port value first.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nSubPort the sub-port, from TPLAY_FEC_GetSubPort
 *  @param pfnCallback the callback (plugin's form)
 *  @param pUserData handed back to the callback as its last argument
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_FEC_SetCallBack(int iPlayHandle, int nSubPort, void* pfnCallback, void* pUserData);

/** @} */

/** @name Video image enhancement (plugin values throughout)
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Module nModule on (bEnable 1) or off (0).
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nModule the module (plugin)
 *  @param bEnable 1 on, 0 off
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_VIE_SetModuConfig(int iPlayHandle, int nModule, unsigned char bEnable);
/** Module nModule's region pRegion.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nModule the module (plugin)
 *  @param pRegion the region (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_VIE_SetRegion(int iPlayHandle, int nModule, void* pRegion);
/** Writes the modules' state to pConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pConfig receives the modules' state (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_VIE_GetModuConfig(int iPlayHandle, void* pConfig);
/** Sets the enhancement parameters from pConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pConfig the configuration (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_VIE_SetParaConfig(int iPlayHandle, void* pConfig);
/** Writes the enhancement parameters to pConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pConfig receives the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_VIE_GetParaConfig(int iPlayHandle, void* pConfig);

/** @} */

/** @name Super resolution (plugin values throughout)
 * See @ref tplay_results for results and errors. */
/** @{ */
/** Sets configuration nType from pConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the configuration's kind (plugin)
 *  @param pConfig the configuration (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SR_SetConfig(int iPlayHandle, int nType, void* pConfig);
/** Writes configuration nType to pConfig.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the configuration's kind (plugin)
 *  @param pConfig receives the configuration (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SR_GetConfig(int iPlayHandle, int nType, void* pConfig);
/** Captures of kind nType with pParam.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param nType the capture's kind (plugin)
 *  @param pParam the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SR_Capture(int iPlayHandle, int nType, void* pParam);
/** Rotates as pParam says.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pParam the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPLAY_SR_Rotate(int iPlayHandle, void* pParam);
/** The same as TPLAY_SR_Rotate.
 *  @param iPlayHandle the play handle, from TPLAY_GetPlayHandle
 *  @param pParam the parameters (plugin)
 *  @return 0 on success, -1 on failure (@ref tplay_results)
 */
TPLAY_API int TPlay_SR_Rotate(int iPlayHandle, void* pParam);
/** @} */

#ifdef __cplusplus
}
#endif

/** @cond TPLAY_INTERNAL */
/* Record sizes are part of the interface; a build that changes one fails here. */
#define TPLAY_CHECK_SIZE(name, type, size) typedef char tplay_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
TPLAY_CHECK_SIZE(media_head, TPLAY_MEDIA_HEAD, 40);
TPLAY_CHECK_SIZE(base_time, TPLAY_BASE_TIME, 28);
TPLAY_CHECK_SIZE(prerecord_info, TPLAY_PRERECORD_INFO, 148);
TPLAY_CHECK_SIZE(plugin_ability, TPLAY_PLUGIN_ABILITY, 392);
TPLAY_CHECK_SIZE(sdk_ability, TPLAY_SDK_ABILITY, 50328);
/** @endcond */

#endif /* TOLM_PLAYCTRL_H */
