/*
 * Opens a file on a play handle, gathers what the library reports about it, and walks native files
 * packet by packet without the player. The library's callbacks get the COpenFile as their user
 * pointer and record pictures, the end and run time reports. The Wait functions sleep on m_cv
 * until those records satisfy them or the time runs out. State the waits test is changed under
 * m_mtx, except the atomic counters. Open comes first; Facts then plays the file just far enough
 * to decode a picture and stops it again.
 */
#include "Media.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Key.h"
#include "Common.h"
#include "PackParse.h"
#include "tolm_playctrl.h"
#include "mediahelp/LibAv.h"
#include "packparse/NativeFormat.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {
// A first picture that takes longer has gone wrong.
constexpr int kFirstPictureWaitMs = 10000;
}  // namespace

// The handle is stopped and freed here, before the members are destroyed, because the callbacks
// reach them through the user pointer. This also cleans up after an Open that failed halfway.
COpenFile::~COpenFile()
{
    if (m_iHandle >= 0) {
        TPLAY_Stop(m_iHandle);
        TPLAY_FreePlayHandle(m_iHandle);
    }
}

bool COpenFile::Open(const std::string& strPath)
{
    m_strPath = strPath;
    // A handle made for the bundled plugin: it opens any file itself.
    m_iHandle = TPLAY_GetPlayHandle("zent");
    if (m_iHandle < 0) {
        PrintError(strPath, "no play handle (is the play plugin installed? tplay doctor tells why)", LastError());
        return false;
    }
    // Registered before the file is opened, so they are in place before anything is decoded. The
    // key callback and the key itself follow once the file is open.
    TPLAY_SetDecodeDataCallBack(m_iHandle, &COpenFile::OnDecode, this);
    TPLAY_SetDrawCallback(m_iHandle, &COpenFile::OnDraw, this);
    TPLAY_SetFileEndCallback(m_iHandle, &COpenFile::OnEnd, this);
    TPLAY_SetRunTimeInfoCallBack(m_iHandle, ZPP_RUNTIME_STATS, reinterpret_cast<void*>(&COpenFile::OnRunTime), this);
    if (TPLAY_OpenFile(m_iHandle, strPath.c_str()) != 0) {
        PrintError(strPath, "cannot open", LastError());
        return false;
    }
    TPLAY_SetEncryptTypeCallBack(m_iHandle, 0, reinterpret_cast<void*>(&COpenFile::OnKey), this);
    return ApplyKey(m_iHandle, strPath);
}

// Keeps the latest reason; KeyProblem turns it into words.
void COpenFile::OnKey(int, int, int nReason, void* pUser)
{
    static_cast<COpenFile*>(pUser)->nKeyProblem.store(nReason);
}

// Made to be appended to an error text, hence the leading "; ". Without a key problem it is empty.
std::string COpenFile::KeyProblem() const
{
    switch (nKeyProblem.load()) {
    case ZPP_KEY_MISSING:
        return "; it is encrypted: give its key (--key-file, TPLAY_KEY or --key)";
    case ZPP_KEY_WRONG:
        return "; it is encrypted and the key given does not open it";
    default:
        return "";
    }
}

// Must be called on an opened file that is not playing. It leaves the handle stopped on success;
// after a failure behind TPLAY_Play the destructor stops it.
bool COpenFile::Facts(SFileFacts& stFacts)
{
    stFacts.nFrames = TPLAY_GetFileTotalFrames(m_iHandle);
    stFacts.nDurationMs = TPLAY_GetFileTime(m_iHandle);
    if (stFacts.nFrames == 0) {
        PrintError(m_strPath, "holds no video frames");
        return false;
    }
    // Paused from the start, the first picture is decoded without a seek (a
    // seek by frame number waits in vain for it in a native MPEG-4 file);
    // its size is the one the decoder gives, whatever the head says.
    if (TPLAY_Play(m_iHandle, nullptr) != 0 || TPLAY_Pause(m_iHandle, 1) != 0) {
        PrintError(m_strPath, "cannot decode its first picture", LastError());
        return false;
    }
    if (!WaitFirstPicture(kFirstPictureWaitMs)) {
        PrintError(m_strPath, "no picture decoded in " + std::to_string(kFirstPictureWaitMs / 1000) + " s");
        return false;
    }
    {
        // OnDecode writes the first picture under this lock, so its fields are read together under
        // the same one.
        std::lock_guard<std::mutex> lock(m_mtx);
        stFacts.nWidth = m_stFirstPicture.nWidth;
        stFacts.nHeight = m_stFirstPicture.nHeight;
        stFacts.nCodec = m_stFirstPicture.nCodec;
        // A negative rate would turn into a huge number in the unsigned field, so it becomes 0 and
        // the fallback below asks the handle.
        stFacts.nFrameRate = static_cast<std::uint64_t>(std::max(m_stFirstPicture.nFrameRate, 0));
    }
    if (stFacts.nFrameRate == 0) {
        stFacts.nFrameRate = TPLAY_GetCurrentFrameRate(m_iHandle);  // not known to the decoder yet
    }
    TPLAY_GetSystemFormat(m_iHandle, &stFacts.nSystem);
    // This reads the file a second time, apart from the player, and gives -1 when it is not a
    // native one.
    stFacts.nKeyFrames = CountNativeKeyFrames(m_strPath);
    TPLAY_Stop(m_iHandle);
    return true;
}

// True at the end of the file or once nFrames pictures are drawn, false on timeout. With nFrames 0
// only the end counts.
bool COpenFile::WaitEnd(std::uint64_t nFrames, int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs),
                         [&] { return m_bEnd || (nFrames > 0 && nShown.load() >= nFrames); });
}

// Returns at once when a picture was decoded earlier, as the flag is tested before sleeping.
bool COpenFile::WaitFirstPicture(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_bFirstPicture; });
}

// The sizes mean something only when this returns true; before the first picture they are set all
// the same.
bool COpenFile::FirstPictureSize(int& nWidth, int& nHeight)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    nWidth = m_stFirstPicture.nWidth;
    nHeight = m_stFirstPicture.nHeight;
    return m_bFirstPicture;
}

bool COpenFile::Ended()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bEnd;
}

// Waits for a report newer than the end of the file. If 7 reports had come when the end did and
// the 8th arrived before this call, 8 > 7 returns at once. Before the end, the count of this
// moment is the mark to pass.
bool COpenFile::WaitFinalReport(int nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    const std::uint64_t nBefore = m_bEnd ? m_nReportsAtEnd : m_nReports;
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [&] { return m_nReports > nBefore; });
}

void COpenFile::OnDecode(int, void*, int, void* pInfo, void* pUser)
{
    const auto* pFrame = static_cast<const ZPP_FRAME_INFO*>(pInfo);
    if (pFrame->nType == ZPP_FRAME_VIDEO) {
        auto* p = static_cast<COpenFile*>(pUser);
        long long nNone = -1;
        // Succeeds only while the value is still -1, so the first video frame's number stays. A
        // failed exchange overwrites nNone, which is why it is a fresh local each time.
        p->nFirstFrame.compare_exchange_strong(nNone, static_cast<long long>(pFrame->nFrameNum));
        ++p->nDecoded;
        std::lock_guard<std::mutex> lock(p->m_mtx);
        if (!p->m_bFirstPicture) {
            p->m_bFirstPicture = true;
            // Copied whole, since it is read after this callback has returned.
            p->m_stFirstPicture = *pFrame;
            p->m_cv.notify_all();
        }
    } else if (pFrame->nType == ZPP_FRAME_AUDIO) {
        ++static_cast<COpenFile*>(pUser)->nSoundBlocks;
    }
}

// Locks before notifying although nShown is atomic: a WaitEnd that has just tested the old count
// still holds the mutex, and a notification sent before it sleeps would be lost.
void COpenFile::OnDraw(int, void*, void* pUser)
{
    auto* p = static_cast<COpenFile*>(pUser);
    ++p->nShown;
    std::lock_guard<std::mutex> lock(p->m_mtx);
    p->m_cv.notify_all();
}

void COpenFile::OnEnd(int, void* pUser)
{
    auto* p = static_cast<COpenFile*>(pUser);
    std::lock_guard<std::mutex> lock(p->m_mtx);
    // A repeated end must not move the mark: WaitFinalReport could then wait for a report that has
    // already come.
    if (!p->m_bEnd) {
        p->m_nReportsAtEnd = p->m_nReports;
    }
    p->m_bEnd = true;
    p->m_cv.notify_all();
}

// Counts the reports under the lock; WaitFinalReport compares the count and does not look at their
// contents.
void COpenFile::OnRunTime(int, void* pInfo, void* pUser)
{
    const auto* pReport = static_cast<const ZPP_RUNTIME_INFO*>(pInfo);
    if (pReport->nType == ZPP_RUNTIME_STATS) {
        auto* p = static_cast<COpenFile*>(pUser);
        p->nDropped = pReport->nDroppedFrames;
        std::lock_guard<std::mutex> lock(p->m_mtx);
        ++p->m_nReports;
        p->m_cv.notify_all();
    }
}

// The plugin reports codecs by their native stream values.
static_assert(ZPP_CODEC_H264 == packparse::kCodecH264 && ZPP_CODEC_AAC == packparse::kCodecAacAdts,
              "plugin codec values are the native stream's");

// The range is checked before narrowing to 16 bits, which would otherwise give a large value
// another codec's name: 65563 would become 27.
const char* CodecName(int nCodec)
{
    return nCodec >= 0 && nCodec <= 0xFFFF ? mediahelp::NativeCodecName(static_cast<std::uint16_t>(nCodec)) : "other";
}

const char* SystemName(int nSystem)
{
    switch (nSystem) {
    case ZPP_SYSTEM_NATIVE:
        return "native";
    case ZPP_SYSTEM_PS:
        return "MPEG-PS";
    case ZPP_SYSTEM_TS:
        return "MPEG-TS";
    case ZPP_SYSTEM_H264:
        return "raw H.264";
    case ZPP_SYSTEM_H265:
        return "raw H.265";
    case ZPP_SYSTEM_MP4:
        return "MP4";
    case ZPP_SYSTEM_MKV:
        return "Matroska";
    default:
        return "other";
    }
}

// Counts video packets marked as key frames. -1 sets a file that is not native apart from a native
// one with no key frame, which gives 0.
long long CountNativeKeyFrames(const std::string& strPath)
{
    long long nKeys = 0;
    const bool bNative = ForEachNativePacket(strPath, [&](const ZENTANA_PACKET& stPacket, std::uint64_t) {
        if (stPacket.nType == ZENTANA_TYPE_VIDEO && stPacket.bKeyFrame) {
            ++nKeys;
        }
    });
    return bNative ? nKeys : -1;
}

// Calls fn for each packet in file order, with the file position just behind it. True means that
// the parser accepted a head, not that a packet was found. False covers a file that cannot be
// opened, is shorter than a head or is not native.
bool ForEachNativePacket(const std::string& strPath,
                         const std::function<void(const ZENTANA_PACKET&, std::uint64_t nEnd)>& fn)
{
    std::FILE* pFile = OpenFile(strPath, "rb");
    if (pFile == nullptr) {
        return false;
    }
    unsigned char arrHead[ZENTANA_HEAD_SIZE] = {};
    bool bNative = false;
    if (std::fread(arrHead, 1, sizeof(arrHead), pFile) == sizeof(arrHead)) {
        // A record file may begin with a system media head: the parser then
        // gets a plain head of its own and passes over the file's.
        static const unsigned char kPlain[ZENTANA_HEAD_SIZE] = {'I', 'M', 'T', 'Z', 0x02, 0x01, 0, 0, 0x02, 0,
                                                                0,   0,   0,   0,   0,    0,    0, 0, 0,    0,
                                                                0,   0,   0,   0,   0x81, 0,    0, 0, 0,    0,
                                                                0,   0,   0,   0,   0,    0,    0, 0, 40,   0};
        void* hParser = ZENTANA_CreateStreamEx(16 * 1024 * 1024, arrHead);
        // The plain head is tried only when the file's own was refused and begins with 'Q'; other
        // refused files count as not native.
        if (hParser == nullptr && arrHead[0] == 'Q') {
            hParser = ZENTANA_CreateStreamEx(16 * 1024 * 1024, kPlain);
        }
        if (hParser != nullptr) {
            bNative = true;
            std::vector<unsigned char> vecChunk(256 * 1024);
            ZENTANA_PACKET stPacket{};
            // One pass more than the chunks: the end of the file, after which a
            // header still waiting for its claimed length is no frame.
            for (bool bEnd = false; !bEnd;) {
                // Reading in chunks keeps memory bounded whatever the file's size, and a packet
                // may span several chunks because the parser holds on to the unfinished part.
                const std::size_t n = std::fread(vecChunk.data(), 1, vecChunk.size(), pFile);
                if (n > 0) {
                    ZENTANA_InputData(hParser, vecChunk.data(), static_cast<unsigned int>(n));
                } else {
                    // The loop below still runs after this, so packets the parser releases at the
                    // end are passed on too.
                    ZENTANA_InputEnd(hParser);
                    bEnd = true;
                }
                // Emptied after each chunk, so finished packets do not pile up in the parser's
                // buffer.
                while (ZENTANA_GetOnePacketEx(hParser, &stPacket) == 0) {
                    // The head was read separately and not fed as data, so its size is added to
                    // the stream offset: a packet at offset 1000 with length 500 ends at the head
                    // size plus 1500.
                    fn(stPacket,
                       ZENTANA_HEAD_SIZE + stPacket.nStreamOffset + static_cast<std::uint64_t>(stPacket.nLength));
                }
            }
            ZENTANA_Destroy(hParser);
        }
    }
    std::fclose(pFile);
    return bNative;
}

}  // namespace tplay
