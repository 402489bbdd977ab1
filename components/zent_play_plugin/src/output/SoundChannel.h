// CSoundChannel: one port's sound on its way to the device. The decode
// thread puts decoded blocks in (converted to the device's format by an
// SDL_AudioStream); the device's callback takes them out, scaled by the
// port's volume, and mixes them with the other sounding ports (CSoundOut).
#ifndef ZPP_SOUND_CHANNEL_H
#define ZPP_SOUND_CHANNEL_H

#include <cstdint>
#include <functional>
#include <mutex>

struct _SDL_AudioStream;  // NOLINT(bugprone-reserved-identifier): SDL's own name for SDL_AudioStream

namespace zpp {

class CSoundChannel {
public:
    CSoundChannel() = default;
    ~CSoundChannel();
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    // Application threads.
    void SetVolume(unsigned int nVolume);
    unsigned int Volume() const;
    void SetWave(int nCoefficient);
    bool On() const;

    // Decode thread: nFrames interleaved 16-bit frames of nChannels at
    // nRate, the first at nPtsUs. Files (bLive false) wait while more than
    // a second is queued, until fnAbort says stop; live sound drops what is
    // queued beyond ZPP_LIVE_SOUND_MS.
    void Push(const std::int16_t* pSamples, int nFrames, int nRate, int nChannels, std::int64_t nPtsUs, bool bLive,
              const std::function<bool()>& fnAbort);
    // The presentation time of the sound the device plays now; false while
    // nothing is queued (the pictures then follow the wall clock).
    bool Clock(std::int64_t& nPtsUs) const;
    // Queued sound is dropped (seek, stop).
    void Flush();
    void SetPaused(bool bPaused);

    // CSoundOut.
    void SetOn(bool bOn);
    // The device's callback: adds up to nFrames stereo frames to pMix.
    void MixInto(std::int32_t* pMix, int nFrames);

private:
    int QueuedFrames() const;  // m_mtx held

    mutable std::mutex m_mtx;
    _SDL_AudioStream* m_pStream = nullptr;
    int m_nRate = 0;
    int m_nChannels = 0;
    std::int64_t m_nEndPtsUs = 0;  // just after the last sample put in
    bool m_bOn = false;
    bool m_bPaused = false;
    unsigned int m_nVolume = 0xFFFF;
    int m_nWave = 0;
    std::int16_t m_arrScratch[4096];
};

}  // namespace zpp

#endif
