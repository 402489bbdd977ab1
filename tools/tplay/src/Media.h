// A file opened on a play handle of the bundled plugin, with the callbacks
// the commands watch, and the names of the plugin's codes.
#ifndef TPLAY_MEDIA_H
#define TPLAY_MEDIA_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "PackParse.h"
#include "zent_play_plugin.h"

namespace tplay {

struct SFileFacts {
    std::uint64_t nFrames = 0;
    std::uint64_t nDurationMs = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nCodec = 0;
    int nSystem = 0;
    std::uint64_t nFrameRate = 0;  // frames per 100 s
    long long nKeyFrames = -1;     // -1: not known for this kind of file
};

class COpenFile {
public:
    COpenFile() = default;
    ~COpenFile();
    COpenFile(const COpenFile&) = delete;
    COpenFile& operator=(const COpenFile&) = delete;

    // Opens the file on a new handle; false after printing the error line.
    bool Open(const std::string& strPath);
    int Handle() const { return m_iHandle; }
    const std::string& Path() const { return m_strPath; }

    // Plays paused at frame 0 to learn what only a picture tells.
    bool Facts(SFileFacts& stFacts);

    // Counters the callbacks keep.
    std::atomic<std::uint64_t> nDecoded{0};
    std::atomic<std::uint64_t> nShown{0};
    std::atomic<std::uint64_t> nSoundBlocks{0};  // sound decoded: the file has sound
    std::atomic<std::uint64_t> nDropped{0};      // the plugin's, as of its latest report
    std::atomic<long long> nFirstFrame{-1};      // the first picture decoded: its frame number
    std::atomic<int> nKeyProblem{0};             // ZPP_KEY_*: an encrypted file the key does not open
    // Words for the error line of a file that showed nothing: why, when the key is the cause.
    std::string KeyProblem() const;
    // Waits until the file end was reached or nShown reaches nFrames (0: no
    // limit); false after the timeout.
    bool WaitEnd(std::uint64_t nFrames, int nTimeoutMs);
    // The size of the first picture decoded; false while there is none.
    bool FirstPictureSize(int& nWidth, int& nHeight);
    // Waits until the first picture was decoded; false after the timeout.
    bool WaitFirstPicture(int nTimeoutMs);
    bool Ended();
    // The plugin reports its counts about once a second, so a run shorter
    // than that has none: waits for a report made after the file end, or
    // after this call when the end has not come; false after the timeout.
    bool WaitFinalReport(int nTimeoutMs);

private:
    static void OnDecode(int, void*, int, void*, void*);
    static void OnDraw(int, void*, void*);
    static void OnEnd(int, void*);
    static void OnRunTime(int, void*, void*);
    static void OnKey(int, int, int, void*);

    int m_iHandle = -1;
    std::string m_strPath;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bEnd = false;
    bool m_bFirstPicture = false;
    ZPP_FRAME_INFO m_stFirstPicture{};  // what the decoder said of the first picture
    std::uint64_t m_nReports = 0;       // run-time reports of the counts
    std::uint64_t m_nReportsAtEnd = 0;  // those that came before the file end
};

const char* CodecName(int nCodec);
const char* SystemName(int nSystem);
// Key frames of a native file, counted with the packet parser; -1 for a file
// of another kind.
long long CountNativeKeyFrames(const std::string& strPath);

// Hands every whole packet of a native file to fn, in file order, with the
// offset in the file where the packet ends; false for a file of another kind.
bool ForEachNativePacket(const std::string& strPath,
                         const std::function<void(const ZENTANA_PACKET&, std::uint64_t nEnd)>& fn);

}  // namespace tplay

#endif
