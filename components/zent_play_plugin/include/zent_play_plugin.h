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

/* Laid out by hand: constants and record fields in columns, each with its
 * comment beside it however long, and each error code on one line, where
 * cmake/ErrorNames.cmake reads its name, value and text. */
/* clang-format off */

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
#define ZPP_ERR_DISK_FULL        0x5A500020u /**< the disk took no more of a pre-record clip: the clip ended early, its file holds every whole frame written */
#define ZPP_ERR_METADATA         0x5A500028u /**< a metadata packet was passed over: not JSON, larger than ZPP_MAX_METADATA_BYTES or outside the schema (a coordinate beyond 0..8191...); reported through the run-time information callback, never by a call */
#define ZPP_ERR_FILTER           0x5A500040u /**< an image-processing filter graph could not be built for the picture */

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

/** @name Analytics overlays and private data
 * Native streams and record files carry metadata packets (type 4): JSON
 * (codec 0x2001) with the objects found, the rules watched and free text
 * per timestamp, in coordinates 0..8191 over the picture
 * (docs/native-stream-format.md gives the schema), or private data
 * (codec 0x3001, type 4 or 0). Other sources carry none.
 * - TPLAY_RenderPrivateData(handle, kind, on): kind ZPP_PRIVATE_OBJECTS,
 *   ZPP_PRIVATE_RULES or ZPP_PRIVATE_TEXT is drawn (1) or not (0, the
 *   default) over the picture in the port's windows; others ZPP_ERR_PARAM.
 *   Applies at once. What is drawn follows rotation, stretch, display
 *   regions and digital zoom (clipped to the part shown); it is drawn in the
 *   windows only: callbacks, render nodes and snapshots get the decoded
 *   picture. Objects are rectangles, rules lines or closed polygons, in
 *   their colour (default ZPP_OVERLAY_DEFAULT_COLOR), 2 pixels wide; texts
 *   upright from their position, in a plain built-in pixel font (no font
 *   library: 6x10 pixels a character, letters in capitals, digits and a few
 *   signs, any other character as '?').
 * - TPLAY_RenderPrivateDataEx(handle, kind, subkind, on): as above for part
 *   of a kind: for ZPP_PRIVATE_RULES subkind ZPP_RULE_LINE or
 *   ZPP_RULE_POLYGON; ZPP_SUBKIND_ALL for every kind (the same as
 *   TPLAY_RenderPrivateData); other pairs ZPP_ERR_PARAM.
 * - TPLAY_SetOverlayPriInfoFlag(handle, what, on): what is drawn with each
 *   drawn object above its rectangle, in that font: ZPP_OVERLAY_LABEL,
 *   ZPP_OVERLAY_ID ("#7"), ZPP_OVERLAY_SCORE ("87%"), in that order. All off
 *   by default; others ZPP_ERR_PARAM.
 * - TPLAY_SetIVSDrawCallback(handle, cb, user): cb(nPort, pData, nLength,
 *   pTimestamp, user) for every picture shown, on the presentation thread,
 *   with the metadata in force for it: the JSON text (not terminated; valid
 *   for the call) of the newest valid metadata packet whose timestamp is at
 *   or before the picture's and at most ZPP_METADATA_HOLD_MS older; pData
 *   null and nLength 0 when there is none. nLength and pTimestamp are
 *   integers in pointer-sized arguments: (intptr_t) of the byte count and of
 *   the picture's timestamp in microseconds (ZPP_FRAME_INFO.nTimestamp).
 *   Null cb stops the calls.
 * - TPLAY_SetAdditionDataCallBack(handle, kind, cb, user): cb(nPort, kind,
 *   pData, nLength, nTimestamp, user), of type ZPP_ADDITION_CB, for every
 *   metadata or private packet of that kind as the decode thread reads it
 *   (a file's packets again when a seek reads them again), damaged ones
 *   included; kind ZPP_ADDITION_ALL, ZPP_ADDITION_JSON or
 *   ZPP_ADDITION_PRIVATE (the callback gets the packet's kind); one
 *   registration per port, null cb stops the calls. pData is valid for the
 *   call.
 * A metadata packet that is not valid JSON of the schema, is larger than
 * ZPP_MAX_METADATA_BYTES or has a coordinate outside 0..8191 is passed over
 * whole: it is neither drawn nor handed to the IVS draw callback, and the
 * run-time information callback gets ZPP_RUNTIME_METADATA_DAMAGED with
 * ZPP_ERR_METADATA. */
/** @{ */
#define ZPP_PRIVATE_OBJECTS 1  /**< the objects' rectangles */
#define ZPP_PRIVATE_RULES   2  /**< the rules' lines and polygons */
#define ZPP_PRIVATE_TEXT    3  /**< free text */
#define ZPP_SUBKIND_ALL     0  /**< every sub-kind of the kind */
#define ZPP_RULE_LINE       1  /**< rules of kind "line" */
#define ZPP_RULE_POLYGON    2  /**< rules of kind "polygon" */
#define ZPP_OVERLAY_LABEL   1  /**< the object's class label */
#define ZPP_OVERLAY_SCORE   2  /**< the object's score, in percent */
#define ZPP_OVERLAY_ID      3  /**< the object's id */
#define ZPP_OVERLAY_DEFAULT_COLOR 0x00FF00  /**< 0xRRGGBB of items that name no colour */
#define ZPP_METADATA_HOLD_MS   1000  /**< a metadata packet applies to pictures up to this much after its timestamp */
#define ZPP_MAX_METADATA_BYTES 65536  /**< a larger metadata packet is passed over */
#define ZPP_ADDITION_ALL     0  /**< every metadata and private packet */
#define ZPP_ADDITION_JSON    1  /**< metadata packets of codec 0x2001 (JSON) */
#define ZPP_ADDITION_PRIVATE 2  /**< packets of codec 0x3001 (private data), type 4 or 0 */
/** The additional-data callback: kind ZPP_ADDITION_JSON or ZPP_ADDITION_PRIVATE,
 *  the payload and its length, the packet's timestamp in microseconds. */
typedef void (*ZPP_ADDITION_CB)(int nPort, int nKind, const void* pData, int nLength, long long nTimestamp,
                                void* pUserData);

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
#define ZPP_BUF_PRERECORD_KEPT  3  /**< bytes of stream kept in memory for pre-recording (0 when disarmed) */

/** @} */

/** @name Pre-recording (TPlay_SetPreRecordInfo, TPlay_SetPreRecordCallBack)
 * Live native streams with video. TPLAY_PRERECORD_INFO.bEnable:
 * - ZPP_PRERECORD_ARM: keep the newest nPreRecordSeconds (1..300) of the
 *   stream in memory, always from a key frame with its header packet. Kept:
 *   the groups that cover those seconds (the oldest may begin before them),
 *   at most ZPP_PRERECORD_MAX_BYTES; past either bound the oldest groups
 *   go first. Nothing is written. Seconds are the stream's own (its video
 *   timestamps), not the wall clock.
 * - ZPP_PRERECORD_EVENT (armed ports only, else ZPP_ERR_ORDER): writes a
 *   record file at szSavePath (none when empty): the stream's head, the
 *   kept groups, then the live stream until nPostRecordSeconds (0..300)
 *   after the newest picture given; an event during that time extends it
 *   (its path is not used). A file that cannot be created fails the call
 *   (ZPP_ERR_FILE_NOT_FOUND, ZPP_ERR_FILE_ACCESS, ZPP_ERR_FILE_WRITE) after
 *   an error callback, and no clip starts.
 * - ZPP_PRERECORD_OFF: disarms, frees the memory, ends a clip in progress.
 * A clip also ends at the stream's end, a new TPLAY_OpenStream or
 * TPLAY_OpenFile, and the handle's release; its file is a whole native
 * stream at every end. A write that fails (a full disk: ZPP_ERR_DISK_FULL)
 * cuts the file behind its last whole frame and ends the clip: an error
 * callback, then the end callback.
 * - Callback: void cb(int nPort, void* pData, void* pUserData), pData a
 *   ZPP_PRERECORD_DATA valid for the call only: every block written to the
 *   file as it goes (the same bytes, also without a file), then one end
 *   call per clip. */
/** @{ */
#define ZPP_PRERECORD_OFF         0  /**< bEnable: disarm */
#define ZPP_PRERECORD_ARM         1  /**< bEnable: keep the newest seconds */
#define ZPP_PRERECORD_EVENT       2  /**< bEnable: an event now */
#define ZPP_PRERECORD_MAX_SECONDS 300  /**< the most seconds before or after */
#define ZPP_PRERECORD_MAX_BYTES   (64u * 1024u * 1024u)  /**< the most bytes kept per port */
#define ZPP_PRERECORD_KIND_DATA   1  /**< pData, nLength: the next bytes of the clip */
#define ZPP_PRERECORD_KIND_END    2  /**< the clip is done: nFrames, nDurationMs */
#define ZPP_PRERECORD_KIND_ERROR  3  /**< nErrorCode: the file could not be made or written */

/** What the pre-record callback receives. */
typedef struct ZPP_PRERECORD_DATA {
    int nStructSize;                /**< sizeof(ZPP_PRERECORD_DATA): 56 */
    int nKind;                      /**< ZPP_PRERECORD_KIND_* */
    const unsigned char* pData;     /**< data: the bytes; else null */
    unsigned long long nLength;     /**< data: their length; else 0 */
    long long nFirstPictureUs;      /**< the clip's first picture's timestamp (microseconds); -1 until known */
    unsigned long long nFrames;     /**< end: pictures in the clip (and its file) */
    unsigned long long nDurationMs; /**< end: the clip's length as a file of it plays (TPLAY_GetFileTime) */
    unsigned int nErrorCode;        /**< error: ZPP_ERR_*; else 0 */
    int nReserved;                  /**< zero */
} ZPP_PRERECORD_DATA;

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
 * cannot be demuxed or decoded or a metadata packet is passed over. nType of
 * the registration: 0 for all. */
/** @{ */
#define ZPP_RUNTIME_STATS        1  /**< counters below, once a second */
#define ZPP_RUNTIME_DEMUX_FAILED 2  /**< the stream could not be recognised; nothing will be decoded */
#define ZPP_RUNTIME_CODEC_FAILED 3  /**< no decoder for the stream's codec */
#define ZPP_RUNTIME_METADATA_DAMAGED 4  /**< a metadata packet was passed over (ZPP_ERR_METADATA); playing goes on */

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

/** @name Stream decryption (TPLAY_SetSecretKey, TPLAY_SetEncryptTypeCallBack)
 * Native streams and files may carry encrypted payloads (AES-CTR, see
 * docs/native-stream-format.md); other streams are never encrypted.
 * - TPLAY_SetSecretKey(handle, nKeyType, pKey, nKeyLen): nKeyType a
 *   ZPP_CIPHER_* value, nKeyLen its key length (16 or 32), else ZPP_ERR_PARAM.
 *   A later key replaces the earlier one. The key is copied into the port's
 *   cipher only, never logged, and overwritten when the port is freed.
 * - TPLAY_SetEncryptTypeCallBack(handle, nType, cb, pUserData): nType 0 for
 *   every cipher or a ZPP_CIPHER_* value for streams of that cipher only
 *   (else ZPP_ERR_PARAM); a null cb stops the callback.
 *   void cb(int nPort, int nCipher, int nReason, void* pUserData), nReason a
 *   ZPP_KEY_* value: called on the port's decoding thread once when an
 *   encrypted stream arrives and the port has no key, or a key that fails
 *   the stream's key check, and again only after the key or the stream's
 *   key changed. Until a right key is set nothing of the encrypted packets
 *   is decoded; with it, pictures start at the next key frame. */
/** @{ */
#define ZPP_CIPHER_AES128_CTR 1  /**< AES-128 in counter mode: 16-byte key */
#define ZPP_CIPHER_AES256_CTR 2  /**< AES-256 in counter mode: 32-byte key */
#define ZPP_KEY_MISSING       1  /**< the stream is encrypted and no key is set */
#define ZPP_KEY_WRONG         2  /**< the key set fails the stream's key check (or is for another cipher) */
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
#define ZPP_CAP_FISHEYE       0x0400u  /**< fisheye correction and views (TPLAY_FEC_*) */
#define ZPP_CAP_ENHANCE       0x0800u  /**< image enhancement and upscaling (TPLAY_VIE_*, TPLAY_SR_*) */
#define ZPP_CAP_DECRYPT       0x1000u  /**< encrypted native streams: SetSecretKey, SetEncryptTypeCallBack */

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

/** @name Image processing: fisheye correction, enhancement, upscaling
 * Every operation runs a libavfilter graph (docs/zent-play-plugin.md names
 * the graph of each setting); no pixel is computed by the plugin itself.
 * The main picture's chain is fisheye layout, then enhancement, then
 * upscaling and its rotation. The play window, the display callbacks
 * (TPLAY_SetDisplayCallBackYUV, TPLAY_SetDisplayCallBack, the render-node
 * picture) and the snapshots (TPLAY_GetJPEG/GetBMP, TPLAY_StartSnapShot,
 * TPLAY_ConvertTo*File) see the processed picture; the decode-data
 * callbacks always see the decoded one. A change made while playing is in
 * force from the next picture shown (TPLAY_RefreshPlay shows the current
 * one again while paused); graphs are built again only when a setting that
 * shapes them changes, and a view's pan, tilt and zoom are sent to its
 * running graph.
 *
 * Fisheye:
 * - TPLAY_FEC_SetParam(handle, sub, ZPP_FEC_PARAM*) / TPLAY_FEC_GetParam:
 *   the lens and its mounting, one per port (sub 0 or any sub-port of the
 *   port names the same record).
 * - TPLAY_FEC_SetConfig(handle, ZPP_FEC_LAYOUT_*): the main picture's layout.
 * - TPLAY_FEC_Enable / TPLAY_FEC_Disable: the main picture's correction on
 *   or off (off at first; the layout and views are kept while off). Views
 *   run whether or not it is on.
 * - TPLAY_FEC_GetSubPort(handle, int* sub, place, kind): a virtual view of
 *   kind ZPP_FEC_VIEW_* (place: 0, the port's mount, or a ZPP_FEC_MOUNT_*
 *   for this view); *sub gets its id, 1..ZPP_FEC_MAX_SUBPORTS, unique in its
 *   port. TPLAY_FEC_DelSubPort(handle, sub) removes it; every sub-port is
 *   removed with its port.
 * - TPLAY_FEC_SetWnd(handle, sub, window): the view drawn into a window of
 *   its own (null: no more). sub 0 is the play window.
 * - TPLAY_FEC_SetViewParam(handle, sub, ZPP_FEC_VP_*, value) /
 *   TPLAY_FEC_GetViewParam(handle, sub, ZPP_FEC_VP_*, float*): a PTZ view's
 *   pan, tilt, zoom or field of view, playing or not.
 * - TPLAY_FEC_SetCorrectEffect(handle, sub, ZPP_FEC_EFFECT_STRENGTH, value):
 *   0..1, how far a view (sub 0: the main picture) is corrected: the lens
 *   field of view is taken as ZPP_FEC_PARAM.fFov * value (1: full).
 * - TPLAY_FEC_SetCallBack(handle, sub, callback, user): each corrected
 *   picture of the view, I420 tightly packed, as the decode-data callback
 *   gives it: callback(port, buffer, size, ZPP_FRAME_INFO*, user); null
 *   stops it.
 * Values out of range, an unknown kind or layout, a null record and a
 * sub-port that is not (or no longer) there give ZPP_ERR_PARAM.
 */
/** @{ */
#define ZPP_FEC_MOUNT_CEILING 1  /**< looking down */
#define ZPP_FEC_MOUNT_WALL    2  /**< looking ahead */
#define ZPP_FEC_MOUNT_DESK    3  /**< looking up */
#define ZPP_FEC_LAYOUT_ORIGINAL     0  /**< the fisheye picture as decoded */
#define ZPP_FEC_LAYOUT_PANORAMA_360 1  /**< one 360 degree panorama (ceiling, desk) */
#define ZPP_FEC_LAYOUT_DOUBLE_180   2  /**< the 360 degree panorama in two 180 degree halves, one above the other */
#define ZPP_FEC_LAYOUT_WALL_180     3  /**< a 180 degree panorama of a wall lens */
#define ZPP_FEC_VIEW_PANORAMA_360   1  /**< a view as ZPP_FEC_LAYOUT_PANORAMA_360 */
#define ZPP_FEC_VIEW_DOUBLE_180     2  /**< a view as ZPP_FEC_LAYOUT_DOUBLE_180 */
#define ZPP_FEC_VIEW_WALL_180       3  /**< a view as ZPP_FEC_LAYOUT_WALL_180 */
#define ZPP_FEC_VIEW_PTZ            4  /**< a flat pan-tilt-zoom view */
#define ZPP_FEC_MAX_SUBPORTS        8  /**< views of one port at once; one more gives ZPP_ERR_PARAM */
#define ZPP_FEC_VP_PAN   1  /**< degrees right (+) or left (-) of the lens axis, -180..180 */
#define ZPP_FEC_VP_TILT  2  /**< degrees up (+) or down (-), -90..90 */
#define ZPP_FEC_VP_ZOOM  3  /**< 1..8: the field of view is 90 / zoom degrees */
#define ZPP_FEC_VP_FOV   4  /**< the view's diagonal field of view, 10..120 degrees (90 at first) */
#define ZPP_FEC_EFFECT_STRENGTH 1  /**< the only kind of TPLAY_FEC_SetCorrectEffect */

/** A fisheye lens and its mounting (TPLAY_FEC_SetParam / TPLAY_FEC_GetParam). */
typedef struct ZPP_FEC_PARAM {
    int nCenterX;  /**< the lens circle's centre, pixels of the decoded picture; -1: the picture's centre */
    int nCenterY;  /**< likewise */
    int nRadius;   /**< the lens circle's radius in pixels; 0: half the shorter side */
    float fFov;    /**< the lens' field of view, 90..360 degrees (180 at first) */
    int nMount;    /**< ZPP_FEC_MOUNT_* (ZPP_FEC_MOUNT_CEILING at first) */
} ZPP_FEC_PARAM;

/** @} */

/** @name Enhancement (TPLAY_VIE_*)
 * - TPLAY_VIE_SetModuConfig(handle, ZPP_VIE_MODULE_*, on): one module on or
 *   off; TPLAY_VIE_GetModuConfig(handle, unsigned int*) the bits of those on.
 * - TPLAY_VIE_SetParaConfig(handle, ZPP_VIE_PARA*) / TPLAY_VIE_GetParaConfig:
 *   every module's strength.
 * - TPLAY_VIE_SetRegion(handle, module, ZPP_RECT*): the modules work only
 *   inside the rectangle (one rectangle for all; module 0 or any module
 *   names it); an empty rectangle lifts the limit. Edges are taken down to
 *   even pixels and clipped to the picture; the pixels outside are those of
 *   the picture before enhancement.
 */
/** @{ */
#define ZPP_VIE_MODULE_DENOISE    0x01u  /**< hqdn3d */
#define ZPP_VIE_MODULE_SHARPEN    0x02u  /**< unsharp */
#define ZPP_VIE_MODULE_DEFOG      0x04u  /**< eq contrast and saturation */
#define ZPP_VIE_MODULE_BRIGHTNESS 0x08u  /**< eq brightness and gamma */

/** Strengths of the enhancement modules. */
typedef struct ZPP_VIE_PARA {
    int nDenoise;     /**< 0..100 (40 at first) */
    int nSharpen;     /**< 0..100 (50 at first) */
    int nDefog;       /**< 0..100 (30 at first) */
    int nBrightness;  /**< -100..100 (0 at first) */
    int nGamma;       /**< 10..1000, hundredths (100 at first: 1.0) */
} ZPP_VIE_PARA;

/** @} */

/** @name Upscaling (TPLAY_SR_*)
 * High-quality resampling by libswscale's scale filter, not a learned
 * model. type is 0 (the main picture) for every call.
 * - TPLAY_SR_SetConfig(handle, 0, ZPP_SR_CONFIG*) / TPLAY_SR_GetConfig:
 *   the factor and kernel of the main picture (factor 1: off).
 * - TPLAY_SR_Capture(handle, 0, ZPP_SR_CAPTURE*): the current picture (or
 *   a rectangle of it), fisheye and enhancement applied, upscaled by the
 *   configured factor (at least 2 when it is 1) and rotated, written to a
 *   file (".bmp": BMP, anything else JPEG). ZPP_ERR_NO_PICTURE before a
 *   picture.
 * - TPLAY_SR_Rotate(handle, int* angle): 0, 90, 180 or 270 degrees
 *   clockwise, of the upscaled output and captures.
 */
/** @{ */
#define ZPP_SR_KERNEL_LANCZOS 0  /**< scale flags=lanczos (at first) */
#define ZPP_SR_KERNEL_SPLINE  1  /**< scale flags=spline */
#define ZPP_SR_KERNEL_BICUBIC 2  /**< scale flags=bicubic */

/** Upscaling settings. */
typedef struct ZPP_SR_CONFIG {
    int nFactor;  /**< 1..4 */
    int nKernel;  /**< ZPP_SR_KERNEL_* */
} ZPP_SR_CONFIG;

/** An upscaled snapshot (TPLAY_SR_Capture). */
typedef struct ZPP_SR_CAPTURE {
    const char* pszPath;  /**< UTF-8 file path */
    ZPP_RECT stRegion;    /**< of the processed picture; all zero: the whole picture */
} ZPP_SR_CAPTURE;

/** @} */

/** @cond ZPP_INTERNAL */
#define ZPP_CHECK_SIZE(name, type, size) typedef char zpp_size_check_##name[(sizeof(type) == (size)) ? 1 : -1]
ZPP_CHECK_SIZE(frame_info, ZPP_FRAME_INFO, 80);
ZPP_CHECK_SIZE(runtime_info, ZPP_RUNTIME_INFO, 64);
ZPP_CHECK_SIZE(ability, ZPP_ABILITY, 360);
ZPP_CHECK_SIZE(prerecord_data, ZPP_PRERECORD_DATA, 56);
#undef ZPP_CHECK_SIZE
/** @endcond */

/** @} */

/* clang-format on */

#ifdef __cplusplus
}
#endif

#endif /* ZENT_PLAY_PLUGIN_H */
