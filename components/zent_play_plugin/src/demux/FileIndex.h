// CFileIndex: every video frame of a file (timestamp, position, key flag),
// built on a thread of its own while playback starts, so that file lengths,
// frame counts and exact seeking are answered without reading the file
// again.
#ifndef ZPP_FILE_INDEX_H
#define ZPP_FILE_INDEX_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "demux/Demuxer.h"

namespace zpp {

struct SIndexFrame {
    std::int64_t nPtsUs = 0;
    std::int64_t nPos = -1;         // where its packet starts (or a little before)
    std::int64_t nSeekTs = kNoPts;  // its packet's own timestamp, for demuxers that seek by time
    int nConfig = -1;               // native files: the header packet in force
    bool bKey = false;
};

class CFileIndex {
public:
    // Reads every packet of the demuxer (on the index thread).
    void Build(IDemuxer& demux, const std::atomic<bool>& bCancel);
    // Blocks until Build has finished (or was cancelled).
    void Wait() const;
    bool Ready() const;

    // The rest is valid once Ready.
    std::size_t FrameCount() const { return m_vecFrames.size(); }
    std::uint64_t AudioFrames() const { return m_nAudio; }
    std::int64_t FirstPtsUs() const { return m_nFirstPts; }
    std::int64_t DurationUs() const { return m_nDuration; }
    int FrameRate() const { return m_nFrameRate; }
    // Frames in presentation order.
    const SIndexFrame& Frame(std::size_t n) const { return m_vecFrames[n]; }
    // The last frame whose timestamp is not after nPtsUs (0 when none).
    std::size_t FrameAtPts(std::int64_t nPtsUs) const;
    // The key frame decoding must start from to reach frame n.
    const SIndexFrame& KeyFor(std::size_t n) const;
    // The number of the first key frame at or after frame n (FrameCount when none).
    std::size_t KeyAtOrAfter(std::size_t n) const;
    // False when no video packet carried a timestamp (raw elementary streams):
    // the frames' times are then counted in file order, and a decoded picture
    // is known by counting from the key frame decoding started at, not by its
    // timestamp.
    bool Timed() const { return m_bTimed; }
    const std::vector<std::uint8_t>* Config(int nConfig) const;

private:
    void Finish();

    mutable std::mutex m_mtx;
    mutable std::condition_variable m_cv;
    bool m_bReady = false;
    std::vector<SIndexFrame> m_vecFrames;   // presentation order
    std::vector<SIndexFrame> m_vecKeys;     // key frames, by timestamp
    std::vector<std::size_t> m_vecKeyNums;  // their frame numbers
    bool m_bTimed = false;
    std::vector<std::vector<std::uint8_t>> m_vecConfigs;
    std::uint64_t m_nAudio = 0;
    std::int64_t m_nFirstPts = 0;
    std::int64_t m_nDuration = 0;
    int m_nFrameRate = 0;
};

}  // namespace zpp

#endif
