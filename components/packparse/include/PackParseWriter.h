/**
 * @file PackParseWriter.h
 * @brief Writes native streams: the 40-byte head and framed packets.
 *
 * The C interface of the native stream writer, for applications, gateways
 * and tests that produce streams for tolm_playctrl and its packet parser
 * without coding the layout and the CRC-32C check by hand. A stream is the
 * head (ZENTANA_WriteHead) followed by the frames one writer makes
 * (ZENTANA_WriteFrame), which numbers them in order: one writer per stream.
 * docs/native-stream-format.md describes every byte and the rules a writer
 * keeps (a header packet before the first key frame, frames in decoding
 * order).
 *
 * Library: libPackParseWriter.so (PackParseWriter.dll), CMake target
 * TolmPlayctrl::PackParseWriter. Writers are independent of each other; one
 * writer must not be used by two threads at once. No C++ exception leaves
 * these functions. Plain C: compiles as C99 and as C++.
 */
#ifndef PACKPARSE_WRITER_H
#define PACKPARSE_WRITER_H

#include <stddef.h>
#include <stdint.h>

#include "PackParse.h"

/** @cond ZENTANA_INTERNAL */
#if defined(_WIN32)
#if defined(PACKPARSE_WRITER_BUILD)
#define ZENTANA_WRITER_API __declspec(dllexport)
#else
#define ZENTANA_WRITER_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZENTANA_WRITER_API __attribute__((visibility("default")))
#else
#define ZENTANA_WRITER_API
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** Bytes a frame adds to its payload: the 32-byte header and the 4-byte trailer. */
#define ZENTANA_FRAME_OVERHEAD 36
/** The largest payload of one frame (its length fits a signed 32-bit length). */
#define ZENTANA_MAX_PAYLOAD 0x7FFFFFDBu

/** @name Codecs (frame codec field; the video ones are also encoding types) */
/** @{ */
#define ZENTANA_CODEC_NONE 0x0000     /**< padding, or not stated */
#define ZENTANA_CODEC_H264 0x0100     /**< H.264, Annex B */
#define ZENTANA_CODEC_H265 0x0002     /**< H.265, Annex B */
#define ZENTANA_CODEC_MPEG4 0x0003    /**< MPEG-4 Visual */
#define ZENTANA_CODEC_MJPEG 0x0004    /**< Motion JPEG: one JPEG image per frame */
#define ZENTANA_CODEC_AV1 0x0005      /**< AV1 */
#define ZENTANA_CODEC_G711A 0x1001    /**< G.711 A-law, 8 kHz mono */
#define ZENTANA_CODEC_G711U 0x1002    /**< G.711 mu-law, 8 kHz mono */
#define ZENTANA_CODEC_G726 0x1003     /**< G.726 32 kbit/s, 8 kHz mono */
#define ZENTANA_CODEC_AAC_ADTS 0x1004 /**< AAC in ADTS */
#define ZENTANA_CODEC_JSON 0x2001     /**< metadata: UTF-8 JSON text */
#define ZENTANA_CODEC_PRIVATE 0x3001  /**< the writer's private data */
/** @} */

/** @name Head values */
/** @{ */
#define ZENTANA_ENCODE_NOT_STATED 0x0000  /**< encoding type: the header packet names the codec */
#define ZENTANA_ENCODE_NO_VIDEO 0x0006    /**< encoding type: audio and metadata only */
#define ZENTANA_SYSTEM_NOT_STATED 0x0000  /**< system format: not stated */
#define ZENTANA_SYSTEM_BYTE_STREAM 0x0002 /**< system format: frames back to back (TCP, file) */
#define ZENTANA_SYSTEM_DATAGRAM 0x0003    /**< system format: whole frames in each UDP datagram */
#define ZENTANA_SYSTEM_RTP 0x0004         /**< system format: each block behind an RTP header */
#define ZENTANA_SYSTEM_MULTICAST 0x0005   /**< system format: whole frames in each multicast datagram */
#define ZENTANA_SYSTEM_STORED 0x8001      /**< system format: read back from storage */
/** @} */

/** The fields of a native stream head; the rest of its 40 bytes is fixed
 *  (flag "IMTZ", version 0x0102, framed packing, head length 40). */
typedef struct ZENTANA_HEAD_INFO {
    uint16_t nSystemFormat; /**< ZENTANA_SYSTEM_*: how the stream travels (a hint for readers) */
    uint16_t nEncodeType;   /**< ZENTANA_CODEC_* of the video, or ZENTANA_ENCODE_* */
    uint16_t nWidth;        /**< pixels; 0 = not stated */
    uint16_t nHeight;       /**< pixels; 0 = not stated */
    uint16_t nFrameRate;    /**< frames per 100 seconds (2500 = 25 fps); 0 = not stated */
    uint16_t nReserved;     /**< 0 */
} ZENTANA_HEAD_INFO;

/** What a frame header says about its packet. */
typedef struct ZENTANA_FRAME_INFO {
    uint32_t nType;      /**< ZENTANA_TYPE_*: 0 to 255 */
    uint32_t nFlags;     /**< ZENTANA_PACKET_KEY_FRAME, ZENTANA_PACKET_DISCONTINUITY, ZENTANA_PACKET_ENCRYPTED
                              (the payload given is then already encrypted, as the format says): 0 to 255 */
    uint32_t nCodec;     /**< ZENTANA_CODEC_*: 0 to 0xFFFF */
    uint32_t nDuration;  /**< microseconds; 0 = not stated */
    uint64_t nTimestamp; /**< presentation time in microseconds */
} ZENTANA_FRAME_INFO;

/** Writes the 40 bytes of a native stream head into pHead.
 *  @param pInfo the head's fields
 *  @param pHead room for ZENTANA_HEAD_SIZE (40) bytes
 *  @return 0, or -1 for a null argument */
ZENTANA_WRITER_API int ZENTANA_WriteHead(const ZENTANA_HEAD_INFO* pInfo, unsigned char* pHead);

/** Bytes of the frame that carries nPayloadLen bytes of payload.
 *  @param nPayloadLen bytes of payload
 *  @return the frame's length: nPayloadLen + ZENTANA_FRAME_OVERHEAD */
ZENTANA_WRITER_API uint64_t ZENTANA_FrameSize(uint64_t nPayloadLen);

/** A writer for one stream, whose first frame gets sequence number
 *  nFirstSequence. Null when memory runs out.
 *  @param nFirstSequence the first frame's sequence number
 *  @return the writer's handle, or null */
ZENTANA_WRITER_API void* ZENTANA_CreateWriter(uint32_t nFirstSequence);

/** Writes one frame (header, payload, trailer) with the writer's next
 *  sequence number.
 *  @param hWriter the writer
 *  @param pInfo type, flags, codec, timestamp and duration of the packet
 *  @param pPayload the payload; may be null when nPayloadLen is 0
 *  @param nPayloadLen bytes of payload, at most ZENTANA_MAX_PAYLOAD
 *  @param pDst where the frame goes
 *  @param nCap bytes of room at pDst: at least ZENTANA_FrameSize(nPayloadLen)
 *  @return the frame's length; 0 when an argument is null or out of range or
 *          the frame does not fit, and then no sequence number is used */
ZENTANA_WRITER_API uint64_t ZENTANA_WriteFrame(void* hWriter, const ZENTANA_FRAME_INFO* pInfo, const void* pPayload,
                                               uint64_t nPayloadLen, unsigned char* pDst, uint64_t nCap);

/** The largest metadata payload ZENTANA_WriteMetadata takes (and readers use). */
#define ZENTANA_MAX_METADATA 65536

/** Writes one metadata packet (type ZENTANA_TYPE_METADATA, codec
 *  ZENTANA_CODEC_JSON) at timestamp nTimestamp, after checking the JSON
 *  text against the metadata schema of docs/native-stream-format.md
 *  (objects, rules, text; coordinates 0..8191), so no reader passes it over.
 *  @param hWriter the writer
 *  @param nTimestamp the timestamp of the pictures it applies from, microseconds
 *  @param pJson the UTF-8 JSON text
 *  @param nJsonLen its bytes, at most ZENTANA_MAX_METADATA
 *  @param pDst where the frame goes
 *  @param nCap bytes of room at pDst: at least ZENTANA_FrameSize(nJsonLen)
 *  @return the frame's length; 0 when an argument is null, the text is
 *          outside the schema or the frame does not fit (no sequence number
 *          used) */
ZENTANA_WRITER_API uint64_t ZENTANA_WriteMetadata(void* hWriter, uint64_t nTimestamp, const char* pJson,
                                                  uint64_t nJsonLen, unsigned char* pDst, uint64_t nCap);

/** The sequence number the writer's next frame gets; 0 for a null writer.
 *  @param hWriter the writer, from ZENTANA_CreateWriter
 *  @return the next sequence number, or 0 for a null writer */
ZENTANA_WRITER_API uint32_t ZENTANA_WriterNextSequence(void* hWriter);

/** Releases the writer. 0, or -1 for a null writer.
 *  @param hWriter the writer, from ZENTANA_CreateWriter
 *  @return 0, or -1 for a null writer */
ZENTANA_WRITER_API int ZENTANA_DestroyWriter(void* hWriter);

#ifdef __cplusplus
}
#endif

#endif /* PACKPARSE_WRITER_H */
