/** @file PackParse.h
 * @brief PackParse: cuts a native stream into its packets.
 *
 * A stream begins with a 40-byte native stream head, given to
 * ZENTANA_CreateStreamEx, and goes on with framed packets, given in chunks of
 * any size to ZENTANA_InputData. After each chunk, ZENTANA_GetOnePacketEx
 * hands out the complete packets one by one until it returns non-zero. At the
 * end of a file or stream, ZENTANA_InputEnd and one more drain hand out the
 * frames that a candidate still waiting for its bytes kept back. The format
 * is described in docs/native-stream-format.md.
 *
 * Lifetime of data:
 * - The chunk given to ZENTANA_InputData must stay unchanged until
 *   ZENTANA_GetOnePacketEx has returned non-zero (or until the next
 *   ZENTANA_InputData or ZENTANA_Destroy). Once ZENTANA_GetOnePacketEx has
 *   returned non-zero, the parser has copied what it keeps of the chunk (at
 *   most one unfinished packet) and holds no reference to it.
 * - A packet record points either into the caller's chunk (a packet that lies
 *   wholly inside it is not copied) or into the parser's buffer; its data is
 *   valid until the next call on the same handle.
 * - ZENTANA_InputEnd does not release the chunk: it stays the caller's
 *   concern until the drain that follows returns non-zero.
 * - Feeding a new chunk before the previous one has been drained drops the
 *   undrained rest of the previous chunk without reading it
 *   (ZENTANA_ERR_NOT_DRAINED): the caller may already have reused it.
 *
 * Handles are independent of each other; one handle must not be used by two
 * threads at once. The parser makes no operating-system call and allocates
 * only in ZENTANA_CreateStreamEx: the buffer of the size given there, never
 * more. No C++ exception leaves these functions.
 *
 * Plain C: compiles as C99 and as C++. 64-bit targets only (the record layout
 * below is fixed with 8-byte pointers). */
#ifndef PACKPARSE_H
#define PACKPARSE_H

#include <stddef.h>
#include <stdint.h>

/** @cond ZENTANA_INTERNAL */
#if defined(_WIN32)
#if defined(PACKPARSE_BUILD)
#define ZENTANA_API __declspec(dllexport)
#else
#define ZENTANA_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define ZENTANA_API __attribute__((visibility("default")))
#else
#define ZENTANA_API
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Error numbers (ZENTANA_GetLastErrorH) ------------------------------
 * The number of the handle's most recent failure; it stays until another
 * failure replaces it. Every failure except ZENTANA_ERR_ARGUMENT is a loss in
 * the stream, reported once by its cause (the bytes scanned over behind a
 * header too large or a dropped chunk add no ZENTANA_ERR_RESYNC); the next
 * packet handed out carries ZENTANA_PACKET_LOSS. */
#define ZENTANA_OK 0 /**< nothing has failed */
/** A null handle, record or data pointer; the call did nothing. */
#define ZENTANA_ERR_ARGUMENT 1
/** A frame header claimed a frame larger than the buffer size: its trailer
 * cannot be checked, so it was taken for no frame and the scan went on one
 * byte behind its start (a real frame of that size is lost, the frames its
 * length claimed to cover are not). */
#define ZENTANA_ERR_TOO_LARGE 2
/** Bytes that are not part of a valid packet (damage, a cut packet, foreign
 * data, a candidate that the end of the input left unverified) were skipped
 * up to the next valid frame. */
#define ZENTANA_ERR_RESYNC 3
/** ZENTANA_InputData came before the previous chunk had been drained; the
 * undrained rest of it was dropped and parsing resynchronised. */
#define ZENTANA_ERR_NOT_DRAINED 4

/* ---- Limits -------------------------------------------------------------- */
#define ZENTANA_HEAD_SIZE 40                /**< the native stream head */
#define ZENTANA_MIN_BUFFER_SIZE 64          /**< smallest buffer size ZENTANA_CreateStreamEx takes */
#define ZENTANA_DEFAULT_BUFFER_SIZE 1048576 /**< the buffer size the play control library gives */

/* ---- Packet types (nType) ------------------------------------------------ */
#define ZENTANA_TYPE_PLAIN 0    /**< padding or private data */
#define ZENTANA_TYPE_HEADER 1   /**< codec configuration; names the stream's codec */
#define ZENTANA_TYPE_AUDIO 2    /**< one audio frame */
#define ZENTANA_TYPE_VIDEO 3    /**< one video frame; ZENTANA_PACKET_KEY_FRAME starts a group */
#define ZENTANA_TYPE_METADATA 4 /**< timed metadata */
/* Other values are data packets of later format versions, handed out as they
 * come. */

/* ---- Packet flags (nFlags) ----------------------------------------------- */
/* Bits 0 to 7 are the frame's own flag byte. */
#define ZENTANA_PACKET_KEY_FRAME 0x01u     /**< video: a key frame, the start of a group */
#define ZENTANA_PACKET_DISCONTINUITY 0x02u /**< the writer's timestamps do not continue */
#define ZENTANA_PACKET_ENCRYPTED 0x04u     /**< the payload is encrypted (docs/native-stream-format.md) */
/** Set by the parser: something was lost before this packet (bytes skipped
 * for damage or size, an undrained chunk dropped, or a gap in the sequence
 * numbers). */
#define ZENTANA_PACKET_LOSS 0x00010000u

/** One packet, as ZENTANA_GetOnePacketEx fills it (every field is written on
 * each call). pData/nLength are the whole frame (frame header, payload and
 * trailer): writing the packets out one after another behind the head gives
 * the stream again. pPayload/nPayloadLen are the codec data inside it. */
typedef struct ZENTANA_PACKET {
    uint64_t nTimestamp;           /**<   0: presentation time in microseconds */
    uint64_t nStreamOffset;        /**<   8: offset of the frame in the bytes given to ZENTANA_InputData */
    const unsigned char* pPayload; /**<  16: payload inside pData (pData + 32) */
    int32_t nPayloadLen;           /**<  24: payload length (nLength - 36) */
    uint32_t nSequence;            /**<  28: the frame's sequence number */
    uint32_t nLostPackets;         /**<  32: sequence numbers missing before this packet */
    uint32_t nSkippedBytes;        /**<  36: bytes before this packet that were not a packet (saturates) */
    uint16_t nCodec;               /**<  40: codec of the payload (see the format description) */
    uint8_t byFrameFlags;          /**<  42: the frame's flag byte */
    uint8_t bKeyFrame;             /**<  43: 1 for a video key frame, else 0 */
    uint32_t nDuration;            /**<  44: duration in microseconds; 0 = not stated */
    uint32_t nReserved1[2];        /**<  48: 0 */
    int32_t nType;                 /**<  56: packet type, ZENTANA_TYPE_* */
    int32_t nLength;               /**<  60: frame length in bytes, 36 .. buffer size */
    const unsigned char* pData;    /**<  64: the frame */
    uint32_t nReserved2[11];       /**<  72: 0 */
    uint32_t nFlags;               /**< 116: ZENTANA_PACKET_* */
} ZENTANA_PACKET;

/** Creates a parser for a stream with the given 40-byte native stream head and
 * a buffer of nBufSize bytes, which bounds the largest packet it hands out.
 * Returns null for a null head, a head that is not a native stream head of
 * framed packets (flag "IMTZ", "4HTZ" or "4MTZ", version 0x0102 to 0x01FF,
 * byte 24 0x81), a buffer size below ZENTANA_MIN_BUFFER_SIZE, or when memory
 * runs out. Fields the library rewrites (system format, encoding type, head
 * length) are not looked at.
 *  @param nBufSize the parser's buffer in bytes, at least ZENTANA_MIN_BUFFER_SIZE
 *  @param pNativeHead the stream's 40-byte native stream head
 *  @return the parser's handle, or null */
ZENTANA_API void* ZENTANA_CreateStreamEx(int nBufSize, const unsigned char* pNativeHead);

/** Takes the next chunk of the stream. Returns 1 when accepted, 0 for a null
 * handle or a null pointer with a non-zero length (ZENTANA_ERR_ARGUMENT). A
 * zero length is accepted and adds nothing.
 *  @param hStream the parser, from ZENTANA_CreateStreamEx
 *  @param pData the chunk's bytes
 *  @param nLen bytes at pData
 *  @return 1 when accepted, 0 when refused */
ZENTANA_API int ZENTANA_InputData(void* hStream, const unsigned char* pData, unsigned int nLen);

/** Says that no byte follows those given so far (the end of a file, or a
 * live stream its sender ended). A candidate frame that is still waiting for
 * the rest of its length is then no frame: ZENTANA_GetOnePacketEx, called
 * until it returns non-zero as after a chunk, scans on one byte behind its
 * start and hands out every valid frame left, and keeps nothing. Without
 * this call those frames stay held back, since more data could still
 * complete the candidate. Data given afterwards goes on as more of the
 * stream, where a head or a frame may stand. Returns 1, or 0 for a null
 * handle.
 *  @param hStream the parser, from ZENTANA_CreateStreamEx
 *  @return 1, or 0 for a null handle */
ZENTANA_API int ZENTANA_InputEnd(void* hStream);

/** Writes the next complete packet into *pPacket and returns 0. Returns 1
 * when no complete packet is left in the data given so far, -1 for a null
 * handle or record (ZENTANA_ERR_ARGUMENT).
 *  @param hStream the parser, from ZENTANA_CreateStreamEx
 *  @param pPacket receives the packet (how long its pointers hold: this file's comment)
 *  @retval 0 a packet was written
 *  @retval 1 no complete packet is left: give more data (or ZENTANA_InputEnd)
 *  @retval -1 a null argument */
ZENTANA_API int ZENTANA_GetOnePacketEx(void* hStream, ZENTANA_PACKET* pPacket);

/** The handle's last error number (ZENTANA_OK or ZENTANA_ERR_*);
 * ZENTANA_ERR_ARGUMENT for a null handle.
 *  @param hStream the parser, from ZENTANA_CreateStreamEx
 *  @return ZENTANA_OK or ZENTANA_ERR_* */
ZENTANA_API int ZENTANA_GetLastErrorH(void* hStream);

/** Releases the parser; a packet it handed out is no longer valid. Returns 0,
 * or -1 for a null handle.
 *  @param hStream the parser, from ZENTANA_CreateStreamEx
 *  @return 0, or -1 for a null handle */
ZENTANA_API int ZENTANA_Destroy(void* hStream);

#ifdef __cplusplus
}
#endif

/** @cond ZENTANA_INTERNAL */
/* Layout checks: callers read nType, nLength, pData and nFlags at fixed
 * offsets. */
#if defined(__cplusplus)
#define ZENTANA_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define ZENTANA_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define ZENTANA_STATIC_ASSERT(cond, name) typedef char zentana_check_##name[(cond) ? 1 : -1]
#endif
ZENTANA_STATIC_ASSERT(sizeof(void*) == 8, packet_needs_64_bit_pointers);
ZENTANA_STATIC_ASSERT(sizeof(ZENTANA_PACKET) == 120, packet_size);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, nType) == 56, packet_type_offset);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, nLength) == 60, packet_length_offset);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, pData) == 64, packet_data_offset);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, nFlags) == 116, packet_flags_offset);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, pPayload) == 16, packet_payload_offset);
ZENTANA_STATIC_ASSERT(offsetof(ZENTANA_PACKET, nCodec) == 40, packet_codec_offset);
#undef ZENTANA_STATIC_ASSERT
/** @endcond */

#endif /* PACKPARSE_H */
