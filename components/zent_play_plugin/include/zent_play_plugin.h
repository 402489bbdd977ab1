/**
 * @file zent_play_plugin.h
 * @brief zent_play_plugin, the play plugin that ships with tolm_playctrl.
 *
 * It decodes and plays the native stream format, MPEG program and transport streams, raw
 * H.264/H.265, and every file libavformat opens (FFmpeg underneath).
 *
 * Applications never call the plugin directly: they call tolm_playctrl.h,
 * which hands their requests to the plugin. This header tells application
 * writers what the plugin gives back and what it takes:
 *   - the frame-information record handed to the decode-data, decode-data Ex,
 *     display and display-YUV callbacks (ZPP_FRAME_INFO);
 *   - the error codes TPLAY_GetLastError returns after a failure inside the
 *     plugin (ZPP_ERR_*);
 *   - the capability block TPLAY_GetSdkAbility reports for the plugin
 *     (ZPP_ABILITY, the 360-byte byAbility of TPLAY_PLUGIN_ABILITY);
 *   - the values of the set-up calls (stream open mode, decode engine, display
 *     buffer, thread count, decode frame type, demux model, window type), of
 *     the display controls (rectangles, rotation, colour, refresh, render
 *     node) and of the sound controls, and the out-parameters of the queries.
 * docs/zent-play-plugin.md describes what each control does.
 *
 * Plain C; every record is little-endian with the sizes checked below.
 * Each callback's thread: @ref zent-play-plugin-threads-and-callbacks.
 *
 * @section zpp_out_params Out-parameters of the queries
 * - TPLAY_GetPictureSize(handle, int* width, int* height)
 * - TPLAY_GetVideoFormat(handle, int* codec): ZPP_CODEC_*
 * - TPLAY_GetSystemFormat(handle, int* format): ZPP_SYSTEM_*
 * - TPLAY_GetDecodeEngine(handle, int* engine): ZPP_DECODE_*
 * - TPLAY_GetJPEG / TPLAY_GetBMP(handle, buf, bufSize, unsigned int* size):
 *   the image of the current picture; with a null or small buffer the call
 *   fails with ZPP_ERR_BUF_TOO_SMALL and writes the size needed to size.
 * - TPLAY_ConvertToJpegFile / TPLAY_ConvertToBmpFile(buf, size, width, height,
 *   type, const char* path): type ZPP_PIXEL_I420, buf a packed I420 picture.
 * - TPLAY_GetFileTime, TPLAY_GetFilePlayedTime: milliseconds.
 * - TPLAY_GetCurrentFrameRate: frames per 100 s.
 * - TPLAY_SetPlayedTimeEx: milliseconds from the start of the file.
 * - TPLAY_GetFileCurrentFrame, TPLAY_SetFileCurrentFrame: frame index from 0.
 */
#ifndef ZENT_PLAY_PLUGIN_H
#define ZENT_PLAY_PLUGIN_H

#ifdef __cplusplus
extern "C" {
#endif

/** @name Identity */
/** @{ */

#define ZPP_IDENT "decodeid_zent"   /**< written by Play_Init */
#define ZPP_VERSION_TEXT "1.0.0"  /**< the plugin's version, also in ZPP_ABILITY.szVersion */

/** @} */

/** @name Error codes (TPLAY_GetLastError after a plugin failure)
 * One table: code, meaning. A successful value query that has to answer 0
 * (an empty buffer, frame 0) leaves the code ZPP_OK, so "0 with ZPP_OK" is an
 * answer, "0 with a ZPP_ERR_* code" a failure. */
/** @{ */
#define ZPP_OK                   0x00000000u /**< no failure, or no code stored */
#define ZPP_ERR_PARAM            0x5A500001u /**< an argument is null, out of range or of an unknown value */
#define ZPP_ERR_PORT             0x5A500002u /**< the port is unknown or already released */
#define ZPP_ERR_ORDER            0x5A500003u /**< the call needs an open stream or file, or playback, first */
#define ZPP_ERR_ALLOC            0x5A500004u /**< memory ran out */
#define ZPP_ERR_BUF_FULL         0x5A500005u /**< the source buffer has no room for the whole block; nothing was kept: retry later (a block larger than the buffer never fits) */
#define ZPP_ERR_NOT_SUPPORTED    0x5A500006u /**< the plugin does not implement this control */
#define ZPP_ERR_NOT_AVAILABLE    0x5A500007u /**< the control exists but its means are missing here (hardware decoder) */
#define ZPP_ERR_FILE_OPEN        0x5A500008u /**< the file cannot be opened or read */
#define ZPP_ERR_FILE_FORMAT      0x5A500009u /**< the file or stream holds nothing the plugin can play (also the answer to input after a live stream was not recognised) */
#define ZPP_ERR_CODEC            0x5A50000Au /**< no decoder for the stream's codec, or the decoder failed to start */
#define ZPP_ERR_NO_PICTURE       0x5A50000Bu /**< no picture has been decoded yet (or a probed stream not recognised yet) */
#define ZPP_ERR_BUF_TOO_SMALL    0x5A50000Cu /**< the caller's buffer is too small; the size needed was written to the size pointer */
#define ZPP_ERR_ENCODE           0x5A50000Du /**< the picture could not be encoded (JPEG, BMP) */
#define ZPP_ERR_FILE_WRITE       0x5A50000Eu /**< the output file cannot be created or written */
#define ZPP_ERR_TOO_MANY_PORTS   0x5A50000Fu /**< too many ports are in use (ZPP_MAX_PORTS) */
#define ZPP_ERR_NOT_INIT         0x5A500010u /**< Play_Init has not been called */
#define ZPP_ERR_TIMEOUT          0x5A500011u /**< the engine did not show a seek's picture within 10 s (a stalled port) */
#define ZPP_ERR_NO_SOUND_DEVICE  0x5A500012u /**< no sound device could be opened (none here, or SDL's audio driver failed); playback goes on without sound */
#define ZPP_ERR_SEEK_NEAREST     0x5A500013u /**< a seek's frame does not decode: the nearest picture that does was shown instead (GetFileCurrentFrame tells which) */
#define ZPP_ERR_SEEK_CANCELLED   0x5A500014u /**< another control (a later seek, reverse play, stop) took the port before the seek's picture was shown */
#define ZPP_ERR_FILE_NOT_FOUND   0x5A500015u /**< no such file or directory: the file, or a folder of its path, does not exist */
#define ZPP_ERR_FILE_ACCESS      0x5A500016u /**< permission denied: the file exists but may not be read */

/** @} */

/** @name Limits and defaults */
/** @{ */
#define ZPP_MAX_PORTS              1024  /**< ports open at once; one more fails with ZPP_ERR_TOO_MANY_PORTS */
#define ZPP_DEFAULT_SOURCE_BUF     (4u * 1024u * 1024u)   /**< source buffer when TPLAY_OpenStream gives 0 */
#define ZPP_MIN_SOURCE_BUF         (64u * 1024u)          /**< smaller sizes are raised to this */
#define ZPP_MAX_SOURCE_BUF         (256u * 1024u * 1024u) /**< larger sizes are refused (ZPP_ERR_PARAM) */
#define ZPP_MAX_NATIVE_FRAME       (16u * 1024u * 1024u)  /**< a native frame larger than this is not taken: its header counts as damage and the reader scans on */
#define ZPP_DEFAULT_DISPLAY_BUF    6                      /**< pictures queued before display */
#define ZPP_MAX_DISPLAY_BUF        50  /**< the largest TPLAY_SetDisplayBuf count */
#define ZPP_MAX_DECODE_THREADS     16  /**< the largest TPLAY_PlaySetDecodeThreadNum count */
#define ZPP_DEFAULT_JPEG_QUALITY   90  /**< JPEG quality until TPLAY_SetJpegQuality */

/** @} */

/** @name Stream open mode (TPLAY_SetStreamOpenMode) */
/** @{ */
#define ZPP_STREAM_REALTIME 0  /**< default: each picture is shown as soon as it is decoded; lowest latency, no pacing.
                                  With the thread count left at 0, decoding threads share slices of one picture
                                  (frame threads would each hold a picture back); an explicit count uses frame threads. */
#define ZPP_STREAM_FILE     1  /**< pictures are buffered and paced by their timestamps, with Fast/Slow */
#define ZPP_STREAM_WAIT_FOR_ROOM 0x100u /**< flag, OR'd onto either mode: TPLAY_InputStreamData waits up to
                                  ZPP_STREAM_ROOM_WAIT_MS for room in the source buffer instead of refusing a block
                                  that does not fit at once (ZPP_ERR_BUF_FULL after the wait, at once for a block
                                  larger than the buffer or a port that stops meanwhile); the feeder needs no retry loop */
#define ZPP_STREAM_ROOM_WAIT_MS 1000 /**< how long input waits for room with ZPP_STREAM_WAIT_FOR_ROOM */

/** @} */

/** @name Decode engine (TPLAY_SetDecodeEngineEx, TPLAY_GetDecodeEngine) */
/** @{ */
#define ZPP_DECODE_SOFTWARE 0  /**< libavcodec on the CPU (the only engine here) */
#define ZPP_DECODE_HARDWARE 1  /**< refused with ZPP_ERR_NOT_AVAILABLE */

/** @} */

/** @name Decode frame type (TPLAY_SetDecodeFrameType)
 * Applies at once. TPLAY_ThrowBFrameNum(n): any n > 0 leaves all B frames
 * undecoded (libavcodec cannot drop a count), 0 decodes them; from the next
 * TPLAY_Play. */
/** @{ */
#define ZPP_DECODE_ALL       0  /**< every frame */
#define ZPP_DECODE_KEY_ONLY  1  /**< key frames only (the others are not decoded) */

/** @} */

/** @name Demux model (TPLAY_SetDemuxModel(handle, model, value))
 * Takes effect at the next TPLAY_OpenStream / TPLAY_Play. value: for
 * ZPP_DEMUX_PROBE, bytes probed before giving up (0: 1 MiB). */
/** @{ */
#define ZPP_DEMUX_AUTO   0  /**< default: a native head with framed packing is parsed natively, anything else probed */
#define ZPP_DEMUX_NATIVE 1  /**< always the native format */
#define ZPP_DEMUX_PROBE  2  /**< always probed by libavformat (PS, TS, raw H.264, raw H.265) */

/** @} */

/** @name Window type (TPLAY_SetWindowType(handle, type, decodeType, engine))
 * Applies at once. decodeType and engine are not looked at (the only engine
 * draws with SDL2's renderers). */
/** @{ */
#define ZPP_WINDOW_NATIVE 0  /**< default: the plugin draws into the platform window given to TPLAY_Play */
#define ZPP_WINDOW_APP    1  /**< the application draws: nothing is drawn, pictures come through the display
                                callbacks, the render-node callback and TPLAY_GetRenderNode */

/** @} */

/** @name Display
 * Rectangles are in picture pixels of the decoded picture (before rotation):
 * left and top inside, right and bottom outside, clipped to the picture.
 * - TPLAY_SetDisplayRegion(handle, region, ZPP_RECT* source, window, enable):
 *   region 1..ZPP_MAX_DISPLAY_REGIONS shows the source rectangle (null: the
 *   whole picture) of every picture in a second window; enable 0 ends it.
 * - TPLAY_EnterDigitalZoom(handle, window, callback, user): from now on the
 *   zoom rectangle of each picture fills the window (null: the play
 *   window); the rectangle starts as the whole picture. The callback gets
 *   a ZPP_RECT* of the rectangle in force each time it changes (valid for
 *   the call). TPLAY_SetDisplayZoom(handle, ZPP_RECT*) moves it;
 *   TPLAY_LeaveDigitalZoom shows the whole picture again.
 * - TPLAY_SetRotateAngle(handle, angle): 0, 90, 180 or 270 degrees clockwise.
 * - TPLAY_SetStretchPlay(handle, stretch, 0): 1 fills the window, 0 (default)
 *   keeps the picture's aspect with black bars.
 * - TPLAY_SetColorParam(handle, brightness, contrast, saturation, hue): each
 *   ZPP_COLOR_MIN..ZPP_COLOR_MAX, ZPP_COLOR_NEUTRAL leaves the picture as
 *   decoded; applied to drawn pictures only (callbacks get the decoded one).
 * - TPLAY_AutoRefreshPlay(handle, on, interval ms): with on, windows are drawn
 *   again every interval (ZPP_MIN_REFRESH_MS..ZPP_MAX_REFRESH_MS) even when
 *   no new picture came (paused, window uncovered).
 * - TPLAY_PlayDisplayLostFrames(handle, on, 0, 0): with on, every picture
 *   presented is drawn (playback waits for a slow window, at most 1 s a
 *   picture); off (default): a window that falls behind gets the newest
 *   picture and the ones in between are passed over.
 * - The draw callback gets the window's drawable (an X11 Window id on Linux, an
 *   HDC on Windows) right after the picture reached the window. */
/** @{ */
/** A rectangle in pixels of the decoded picture (before rotation). */
typedef struct ZPP_RECT {
    int nLeft;   /**< first column */
    int nTop;    /**< first row */
    int nRight;  /**< the column after the last */
    int nBottom; /**< the row after the last */
} ZPP_RECT;
#define ZPP_MAX_DISPLAY_REGIONS 15  /**< the highest region number of TPLAY_SetDisplayRegion */
#define ZPP_COLOR_MIN      0  /**< the lowest colour value */
#define ZPP_COLOR_MAX      128  /**< the highest colour value */
#define ZPP_COLOR_NEUTRAL  64  /**< the colour value that leaves the picture as decoded (the default) */
#define ZPP_MIN_REFRESH_MS 10  /**< the shortest automatic refresh interval */
#define ZPP_MAX_REFRESH_MS 10000  /**< the longest automatic refresh interval */

/** @} */

/** @name Render node (application-drawn windows)
 * - TPLAY_SetRenderNodeCallBack(handle, ZPP_RENDER_NODE_I420, 0, cb, user): cb
 *   has the picture form of the display callbacks and gets each picture
 *   presented (null cb: no more calls).
 * - TPLAY_GetRenderNode(handle, ZPP_RENDER_NODE_I420, bufSize, 0, buf,
 *   ZPP_FRAME_INFO* info): the picture shown now, packed I420, into buf;
 *   info is filled first, so a small buffer fails with
 *   ZPP_ERR_BUF_TOO_SMALL and info tells the size. */
/** @{ */
#define ZPP_RENDER_NODE_I420 1  /**< the render node of packed I420 pictures */

/** @} */

/** @name Sound
 * Sound goes to the system's default device through SDL2's audio output
 * (48 kHz stereo, 16-bit; other rates and channels converted).
 * - TPLAY_PlaySound: this port alone sounds (every other port's sound stops).
 * - TPLAY_PlaySoundShare: this port sounds mixed with the other shared ports
 *   (a port playing alone through TPLAY_PlaySound stops).
 * - TPLAY_StopSound, TPLAY_StopSoundShare: this port's sound stops.
 * Both may come before TPLAY_Play. Sound plays at normal forward speed only.
 * A file's pictures follow the sound's clock while it plays; a live stream's
 * sound is kept within ZPP_LIVE_SOUND_MS of the input (older sound is dropped).
 * - TPLAY_SetVolume(handle, 0..ZPP_MAX_VOLUME): the port's volume (default
 *   ZPP_MAX_VOLUME, sound as decoded); TPLAY_GetVolume reads it.
 * - TPLAY_AdjustWaveAudio(handle, n): n in -100..100 scales the samples by
 *   (100 + n) percent, on top of the volume, clipped.
 * - TPLAY_GetSoundStatus: true while the port's sound is on. */
/** @{ */
#define ZPP_MAX_VOLUME    0xFFFF  /**< the highest volume (the default: sound as decoded) */
#define ZPP_LIVE_SOUND_MS 300  /**< a live stream's sound queued beyond this is dropped */

/** @} */

/** @name Wall-clock time and synchronisation groups
 * A picture's wall-clock time is the port's base plus its timestamp.
 * TPLAY_SetGlobalBaseTime(handle, TPLAY_BASE_TIME base): the local date and
 *     time timestamp 0 stands for (year 1..9999, a real date, hour 0..23,
 *     minute and second 0..59, millisecond 0..999, else ZPP_ERR_PARAM).
 *     Without one, an MP4/MKV file's creation_time (UTC) is the base.
 * TPLAY_SetSupplementaryTimeZone(handle, minutes): the zone of the base, in
 *     minutes east of UTC, ZPP_MIN_TIME_ZONE..ZPP_MAX_TIME_ZONE (default 0,
 *     else ZPP_ERR_PARAM); a container's creation_time is UTC and is not
 *     moved by it. TPLAY_GetSupplementaryTimeZone(handle, int*) reads it.
 * TPLAY_GetSpecialData(handle): the wall-clock time of the picture last
 *     shown, milliseconds since 1970-01-01 UTC; TPLAY_GetSpecialDataEx: of
 *     the picture last decoded. 0 when not known (ZPP_ERR_ORDER: no base;
 *     ZPP_ERR_NO_PICTURE: no picture yet).
 * TPLAY_SetSycGroup(handle, n): n > 0 puts the port in group n (out of any
 *     other), 0 takes it out, below 0 ZPP_ERR_PARAM. The members share one
 *     clock in wall-clock time: each shows its newest picture not after it
 *     (one that starts later or has a gap shows nothing new until its time;
 *     one that fell behind passes over pictures already superseded). Pause,
 *     Play after a pause, Fast/Slow, OneByOne (the clock moves on by one of
 *     that port's frame intervals) and the seeks SetPlayedTimeEx,
 *     SetFilePlayPos and SetFileCurrentFrame on any member act on all; a
 *     seek takes the others to the same wall-clock time (the last picture
 *     not after it, the first one when the whole file is later). A port that
 *     joins a group playing already goes to the group's time. FileOneByOneBack
 *     moves that port alone, which then keeps its picture until the group
 *     comes to one time again (a seek, Play after a pause, or
 *     TPLAY_NotifySyncPosition).
 * TPLAY_NotifySyncPosition(handle): the group clock goes to the wall-clock
 *     time of this port's picture and the other members follow (ZPP_ERR_ORDER
 *     when the port is in no group or not playing).
 * File end comes per port; a member freed or stopped leaves the others
 *     playing. Ports without a base are kept in step by their timestamps. */
/** @{ */
#define ZPP_MIN_TIME_ZONE (-720)  /**< the westernmost zone TPLAY_SetSupplementaryTimeZone takes, minutes east of UTC */
#define ZPP_MAX_TIME_ZONE 840  /**< the easternmost zone, minutes east of UTC */

/** @} */

/** @name Buffer queries (TPLAY_GetBufferValue type) */
/** @{ */
#define ZPP_BUF_SOURCE_USED     0  /**< bytes of stream data given and not yet demuxed */
#define ZPP_BUF_SOURCE_SIZE     1  /**< capacity of the source buffer */
#define ZPP_BUF_DISPLAY_QUEUED  2  /**< decoded pictures waiting to be shown */

/** @} */

/** @name System format (TPLAY_GetSystemFormat out-parameter, int) */
/** @{ */
#define ZPP_SYSTEM_NATIVE 1  /**< the native stream format (stream or record file) */
#define ZPP_SYSTEM_PS     2  /**< MPEG program stream */
#define ZPP_SYSTEM_TS     3  /**< MPEG transport stream */
#define ZPP_SYSTEM_H264   4  /**< raw H.264 Annex B */
#define ZPP_SYSTEM_H265   5  /**< raw H.265 Annex B */
#define ZPP_SYSTEM_MP4    6  /**< MP4 / QuickTime */
#define ZPP_SYSTEM_MKV    7  /**< Matroska / WebM */
#define ZPP_SYSTEM_OTHER  8  /**< another container libavformat opens */

/** @} */

/** @name Codecs (ZPP_FRAME_INFO.nCodec, TPLAY_GetVideoFormat out-parameter)
 * The native format's codec values. */
/** @{ */
#define ZPP_CODEC_NONE   0x0000  /**< none (no video, or sound drained at the end) */
#define ZPP_CODEC_H264   0x0100  /**< H.264 */
#define ZPP_CODEC_H265   0x0002  /**< H.265 */
#define ZPP_CODEC_MPEG4  0x0003  /**< MPEG-4 Visual */
#define ZPP_CODEC_MJPEG  0x0004  /**< Motion JPEG */
#define ZPP_CODEC_AV1    0x0005  /**< AV1 */
#define ZPP_CODEC_G711A  0x1001  /**< G.711 A-law */
#define ZPP_CODEC_G711U  0x1002  /**< G.711 mu-law */
#define ZPP_CODEC_G726   0x1003  /**< G.726 */
#define ZPP_CODEC_AAC    0x1004  /**< AAC */
#define ZPP_CODEC_OTHER  0xFFFF  /**< a codec of a container file outside this list */

/** @} */

/** @name Frame information (decode-data, display and display-YUV callbacks)
 * - Callbacks: void cb(int iPlayHandle, void* pBuf, int nSize, void* pFrameInfo,
 * void* pUserData), pFrameInfo pointing to a ZPP_FRAME_INFO valid for the
 * call only, like pBuf.
 * - Video: pBuf is one tightly packed I420 picture: the Y plane (nWidth x
 * nHeight bytes), then U and V ((nWidth+1)/2 x (nHeight+1)/2 bytes each),
 * rows without padding; nSize its length. Sources that are not 8-bit 4:2:0
 * are converted to it (libswscale, bicubic). nColorRange tells whether the
 * samples are full range (JPEG) or limited (TV); they are never rescaled.
 * - Audio: pBuf is interleaved signed 16-bit PCM, nSamples samples per
 * channel. */
/** @{ */
#define ZPP_FRAME_VIDEO 1  /**< a picture */
#define ZPP_FRAME_AUDIO 2  /**< a block of sound */
#define ZPP_PIXEL_I420  1  /**< 8-bit I420, tightly packed */
#define ZPP_RANGE_LIMITED 0  /**< limited (TV) range samples */
#define ZPP_RANGE_FULL    1  /**< full (JPEG) range samples */

/** What a picture or sound block handed to a callback is; the layout of
 *  the data is told above. */
typedef struct ZPP_FRAME_INFO {
    int nStructSize;           /**< sizeof(ZPP_FRAME_INFO): 80 */
    int nType;                 /**< ZPP_FRAME_VIDEO or ZPP_FRAME_AUDIO */
    int nCodec;                /**< ZPP_CODEC_* of the stream it was decoded from (0 for sound drained at the end of a source) */
    int nWidth;                /**< video: picture width in pixels */
    int nHeight;               /**< video: picture height in pixels */
    int nPixelFormat;          /**< video: ZPP_PIXEL_I420 */
    int nColorRange;           /**< video: ZPP_RANGE_LIMITED or ZPP_RANGE_FULL */
    int nFrameRate;            /**< frames per 100 s (2500 = 25 fps); 0 when not known */
    unsigned int nFrameNum;    /**< video: files: the picture's index in presentation order (counted from 0 until the file's index is built, which is at once for short files); streams: counts from 0 */
    int bKeyFrame;             /**< video: 1 for a key frame */
    long long nTimestamp;      /**< presentation time, microseconds: the stream's; one frame after the
                                  previous picture's where the stream has none or repeats it */
    int nSampleRate;           /**< audio: samples per second */
    int nChannels;             /**< audio: channels, interleaved */
    int nBitsPerSample;        /**< audio: 16 */
    int nSamples;              /**< audio: samples per channel in pBuf */
    int nReserved[4];          /**< zero */
} ZPP_FRAME_INFO;

/** @} */

/** @name Run-time information (TPLAY_SetRunTimeInfoCallBack)
 * - Callback: void cb(int nPort, ZPP_RUNTIME_INFO* pInfo, void* pUserData),
 * called about once a second while the port plays, once more right after the
 * file-end callback (the counts of the whole run), and at once when a stream
 * cannot be demuxed or decoded. nType of the registration: 0 for all. */
/** @{ */
#define ZPP_RUNTIME_STATS        1  /**< counters below, once a second */
#define ZPP_RUNTIME_DEMUX_FAILED 2  /**< the stream could not be recognised; nothing will be decoded */
#define ZPP_RUNTIME_CODEC_FAILED 3  /**< no decoder for the stream's codec */

/** What the run-time information callback reports. */
typedef struct ZPP_RUNTIME_INFO {
    int nStructSize;                   /**< sizeof(ZPP_RUNTIME_INFO): 64 */
    int nType;                         /**< ZPP_RUNTIME_* */
    unsigned int nErrorCode;           /**< ZPP_ERR_* for the failure kinds, else 0 */
    unsigned int nLostPackets;         /**< native streams: frames lost on the way (missing sequence numbers) */
    unsigned long long nDecodedFrames; /**< pictures decoded since playing started */
    unsigned long long nShownFrames;   /**< pictures presented */
    unsigned long long nDroppedFrames; /**< video frames that arrived and gave no picture: passed over while
                                          waiting for a key frame (start, seek, codec change), refused by
                                          the decoder or of a codec without one, taken by the decoder with
                                          no picture out (a group whose key frame was lost), or damaged
                                          and left out with SkipErrorData(1) */
    unsigned long long nBytesIn;       /**< stream bytes taken by the source buffer */
    unsigned long long nSourceUsed;    /**< bytes waiting in the source buffer */
    unsigned long long nDamagedFrames; /**< pictures damaged, shown or not: marked so by libavcodec, or decoded
                                          after frames were lost, up to the next key frame */
} ZPP_RUNTIME_INFO;

/** @} */

/** @name Capability block (byAbility of TPLAY_PLUGIN_ABILITY, 360 bytes) */
/** @{ */
#define ZPP_ABILITY_MAGIC   "ZPPA"  /**< ZPP_ABILITY.szMagic */
#define ZPP_ABILITY_VERSION 1  /**< ZPP_ABILITY.nVersion */

/** @} */
/** @name Capability bits of ZPP_ABILITY.nCodecs: codecs decoded */
/** @{ */
#define ZPP_CAP_H264   0x0001u  /**< H.264 */
#define ZPP_CAP_H265   0x0002u  /**< H.265 */
#define ZPP_CAP_MPEG4  0x0004u  /**< MPEG-4 Visual */
#define ZPP_CAP_MJPEG  0x0008u  /**< Motion JPEG */
#define ZPP_CAP_AV1    0x0010u  /**< set only when this machine's libavcodec decodes AV1 */
#define ZPP_CAP_G711A  0x0100u  /**< G.711 A-law */
#define ZPP_CAP_G711U  0x0200u  /**< G.711 mu-law */
#define ZPP_CAP_G726   0x0400u  /**< G.726 */
#define ZPP_CAP_AAC    0x0800u  /**< AAC */
/** @} */
/** @name Capability bits of ZPP_ABILITY.nContainers: stream and file forms taken */
/** @{ */
#define ZPP_CAP_NATIVE_STREAM 0x0001u  /**< live native streams */
#define ZPP_CAP_PS_STREAM     0x0002u  /**< live MPEG program streams */
#define ZPP_CAP_TS_STREAM     0x0004u  /**< live MPEG transport streams */
#define ZPP_CAP_RAW_STREAM    0x0008u  /**< raw H.264 / H.265 Annex B */
#define ZPP_CAP_NATIVE_FILE   0x0100u  /**< record files */
#define ZPP_CAP_AV_FILE       0x0200u  /**< every container libavformat opens: MP4, MKV, TS, PS, raw */
/** @} */
/** @name Capability bits of ZPP_ABILITY.nPixelFormats: picture formats of the callbacks */
/** @{ */
#define ZPP_CAP_PIXEL_I420    0x0001u  /**< I420 pictures */
/** @} */
/** @name Capability bits of ZPP_ABILITY.nControls: control families implemented */
/** @{ */
#define ZPP_CAP_PLAYBACK      0x0001u  /**< play, pause, stop, fast, slow, step, refresh */
#define ZPP_CAP_FILE_POSITION 0x0002u  /**< file time, frames, exact seeking, step back, reverse */
#define ZPP_CAP_CALLBACKS     0x0004u  /**< decode data, display, draw, file end, encode change, run-time info */
#define ZPP_CAP_SNAPSHOT      0x0008u  /**< GetJPEG, GetBMP, StartSnapShot, ConvertTo*File */
#define ZPP_CAP_DECODE_SETUP  0x0010u  /**< threads, frame type, error concealment, skip damaged */
#define ZPP_CAP_SYNC          0x0020u  /**< wall-clock time of pictures (base, zone), synchronisation groups */
#define ZPP_CAP_DISPLAY       0x0100u  /**< drawing into windows */
#define ZPP_CAP_SOUND         0x0200u  /**< sound output */
#define ZPP_CAP_FISHEYE       0x0400u  /**< not implemented */
#define ZPP_CAP_ENHANCE       0x0800u  /**< image enhancement, super resolution: not implemented */
#define ZPP_CAP_DECRYPT       0x1000u  /**< not implemented */

/** The plugin's capability block: byAbility of its TPLAY_PLUGIN_ABILITY. */
typedef struct ZPP_ABILITY {
    char szMagic[4];               /**< "ZPPA" */
    unsigned short nVersion;       /**< ZPP_ABILITY_VERSION */
    unsigned short nSize;          /**< 360 */
    unsigned int nMaxPorts;        /**< ZPP_MAX_PORTS */
    unsigned int nCodecs;          /**< ZPP_CAP_H264 ... */
    unsigned int nContainers;      /**< ZPP_CAP_NATIVE_STREAM ... */
    unsigned int nPixelFormats;    /**< ZPP_CAP_PIXEL_I420 */
    unsigned int nControls;        /**< ZPP_CAP_PLAYBACK ... */
    unsigned int nDefaultSourceBuf;/**< ZPP_DEFAULT_SOURCE_BUF */
    char szVersion[32];            /**< ZPP_VERSION_TEXT */
    char szBackend[64];            /**< "libavcodec <version>" */
    unsigned char byRes[232];      /**< zero */
} ZPP_ABILITY;

/** @cond ZPP_INTERNAL */
#define ZPP_CHECK_SIZE(name, type, size) typedef char zpp_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
ZPP_CHECK_SIZE(frame_info, ZPP_FRAME_INFO, 80);
ZPP_CHECK_SIZE(runtime_info, ZPP_RUNTIME_INFO, 64);
ZPP_CHECK_SIZE(ability, ZPP_ABILITY, 360);
#undef ZPP_CHECK_SIZE
/** @endcond */

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* ZENT_PLAY_PLUGIN_H */
