/*
 * Queues one source's 16-bit sound, converted by an SDL audio stream to the device's rate and
 * channels, and adds it to a mix on request. Push fills the stream and notes the time at which its
 * last sample ends; MixInto drains it, and Clock works back from that end time to what is being
 * heard. One mutex guards the stream and settings shared by these calls.
 */
#include "output/SoundChannel.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <SDL.h>

#include "output/SoundOut.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {

constexpr int kBytesPerFrame = kDeviceChannels * 2;
constexpr int kFileQueueFrames = kDeviceRate;  // a second
constexpr int kLiveQueueFrames = kDeviceRate * ZPP_LIVE_SOUND_MS / 1000;
constexpr auto kQueueWait = std::chrono::milliseconds(10);

}  // namespace

CSoundChannel::~CSoundChannel()
{
    if (m_pStream != nullptr) {
        SDL_FreeAudioStream(m_pStream);
    }
}

void CSoundChannel::SetVolume(unsigned int nVolume)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_nVolume = nVolume;
}

unsigned int CSoundChannel::Volume() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nVolume;
}

void CSoundChannel::SetWave(int nCoefficient)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_nWave = nCoefficient;
}

bool CSoundChannel::On() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_bOn;
}

void CSoundChannel::SetOn(bool bOn)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bOn = bOn;
    if (!bOn && m_pStream != nullptr) {
        // Switching off drops what is queued, so old sound is not heard when it is switched on
        // again.
        SDL_AudioStreamClear(m_pStream);
    }
}

// The queue is kept, but MixInto stops draining it, so a file's Push can wait until sound resumes,
// is switched off or fnAbort returns true.
void CSoundChannel::SetPaused(bool bPaused)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bPaused = bPaused;
}

void CSoundChannel::Flush()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_pStream != nullptr) {
        SDL_AudioStreamClear(m_pStream);
    }
}

// The caller holds m_mtx. Counts frames after conversion, at the device's rate.
int CSoundChannel::QueuedFrames() const
{
    return m_pStream != nullptr ? SDL_AudioStreamAvailable(m_pStream) / kBytesPerFrame : 0;
}

void CSoundChannel::Push(const std::int16_t* pSamples, int nFrames, int nRate, int nChannels, std::int64_t nPtsUs,
                         bool bLive, const std::function<bool()>& fnAbort)
{
    if (nFrames <= 0 || nRate <= 0 || nChannels <= 0) {
        return;
    }
    std::unique_lock<std::mutex> lock(m_mtx);
    if (!m_bOn) {
        return;
    }
    if (!bLive) {
        while (QueuedFrames() > kFileQueueFrames) {
            // Unlocked while waiting, so that MixInto can drain the queue; m_bOn may change
            // meanwhile and is read again.
            lock.unlock();
            if (fnAbort()) {
                return;
            }
            std::this_thread::sleep_for(kQueueWait);
            lock.lock();
            if (!m_bOn) {
                return;
            }
        }
    } else if (QueuedFrames() > kLiveQueueFrames) {
        // Live sound must not fall behind the pictures: what piled up goes.
        SDL_AudioStreamClear(m_pStream);
    }
    // A stream converts from one fixed input format, so a change needs a new one, and sound left
    // in the old one is lost.
    if (m_pStream == nullptr || nRate != m_nRate || nChannels != m_nChannels) {
        if (m_pStream != nullptr) {
            SDL_FreeAudioStream(m_pStream);
        }
        m_pStream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(std::min(nChannels, 8)), nRate, AUDIO_S16SYS,
                                       kDeviceChannels, kDeviceRate);
        m_nRate = nRate;
        m_nChannels = nChannels;
        if (m_pStream == nullptr) {
            return;
        }
    }
    if (SDL_AudioStreamPut(m_pStream, pSamples, nFrames * nChannels * 2) == 0) {
        // 1024 frames at 8000 Hz end 128000 us after nPtsUs.
        m_nEndPtsUs = nPtsUs + static_cast<std::int64_t>(nFrames) * 1000000 / nRate;
    }
}

bool CSoundChannel::Clock(std::int64_t& nPtsUs) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    const int nQueued = QueuedFrames();
    if (!m_bOn || m_bPaused || nQueued == 0) {
        return false;
    }
    // What the device buffers is about half a period ahead on average.
    const std::int64_t nAhead = nQueued + CSoundOut::Instance().DeviceFrames() / 2;
    // With kDeviceRate / 2 frames ahead, the time is 500000 us before the end of the queue.
    nPtsUs = m_nEndPtsUs - nAhead * 1000000 / kDeviceRate;
    return true;
}

void CSoundChannel::MixInto(std::int32_t* pMix, int nFrames)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bOn || m_bPaused || m_pStream == nullptr) {
        return;
    }
    // Volume as a 16.16 factor: the top value leaves the samples as decoded.
    std::int64_t nGain = m_nVolume >= 0xFFFF ? 65536 : m_nVolume;
    // A wave of 50 raises 65536 to 98304, so a sample of 1000 becomes 1500; -100 silences.
    nGain = nGain * (100 + m_nWave) / 100;
    const int nMaxFrames = static_cast<int>(sizeof(m_arrScratch) / kBytesPerFrame);
    int nDone = 0;
    while (nDone < nFrames) {
        const int nWant = std::min(nFrames - nDone, nMaxFrames);
        const int nGot = SDL_AudioStreamGet(m_pStream, m_arrScratch, nWant * kBytesPerFrame) / kBytesPerFrame;
        if (nGot <= 0) {
            // The stream ran dry: the rest of the mix gets nothing from this channel.
            break;
        }
        std::int32_t* pOut = pMix + nDone * kDeviceChannels;
        for (int i = 0; i < nGot * kDeviceChannels; ++i) {
            pOut[i] += static_cast<std::int32_t>((m_arrScratch[i] * nGain) >> 16);
        }
        nDone += nGot;
    }
}

}  // namespace zpp
