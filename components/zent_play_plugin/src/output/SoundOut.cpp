/*
 * Keeps one sound device for the process and mixes the sounding channels into it. Start opens the
 * device through the SDL thread when none is open and edits the set of sounding channels; the
 * device's callback then asks those channels for samples, sums them in 32 bits and clamps the sums
 * to 16. Both sides take m_mtx, so the set does not change in the middle of a mix.
 */
#include "output/SoundOut.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>

#include "output/SdlHost.h"
#include "zent_play_plugin.h"

namespace zpp {

namespace {

constexpr int kDevicePeriod = 1024;  // frames a callback fills: about 21 ms

}  // namespace

CSoundOut& CSoundOut::Instance()
{
    // Never destroyed, like the SDL thread it opens the device on.
    static CSoundOut* s_pOut = new CSoundOut;
    return *s_pOut;
}

std::uint32_t CSoundOut::OpenDevice()
{
    if (m_uDevice != 0) {
        return ZPP_OK;
    }
    std::uint32_t uDevice = 0;
    int nFrames = 0;
    CSdlHost::Instance().Call([&] {
        if (!CSdlHost::Instance().StartAudio()) {
            return;
        }
        SDL_AudioSpec stWant{};
        stWant.freq = kDeviceRate;
        stWant.format = AUDIO_S16SYS;
        stWant.channels = kDeviceChannels;
        stWant.samples = kDevicePeriod;
        stWant.callback = &CSoundOut::Callback;
        stWant.userdata = this;
        SDL_AudioSpec stHave{};
        // No changes allowed: SDL converts to whatever the hardware takes.
        uDevice = SDL_OpenAudioDevice(nullptr, 0, &stWant, &stHave, 0);
        nFrames = stHave.samples;
    });
    if (uDevice == 0) {
        return ZPP_ERR_NO_SOUND_DEVICE;
    }
    // Four times the callback's need: 1024 frames of 2 channels take 2048 samples, and 8192 are
    // reserved. This is done before the device is unpaused, so the callback finds its buffer ready
    // and need not allocate.
    m_vecMix.assign(static_cast<std::size_t>(std::max(nFrames, kDevicePeriod)) * kDeviceChannels * 4, 0);
    m_nDeviceFrames = nFrames;
    m_uDevice = uDevice;
    CSdlHost::Instance().Call([uDevice] { SDL_PauseAudioDevice(uDevice, 0); });
    return ZPP_OK;
}

std::uint32_t CSoundOut::Start(const std::shared_ptr<CSoundChannel>& pChannel, bool bShared)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (std::uint32_t uError = OpenDevice()) {
        return uError;
    }
    // Alone: every other port goes quiet. Shared: a port sounding alone does.
    for (auto it = m_vecSounding.begin(); it != m_vecSounding.end();) {
        // The channel's own old entry goes too, without being switched off: it is added again
        // below with the new bShared and so stands in the set once.
        const bool bDrop = it->pChannel == pChannel || !bShared || !it->bShared;
        if (bDrop) {
            if (it->pChannel != pChannel) {
                it->pChannel->SetOn(false);
            }
            it = m_vecSounding.erase(it);
        } else {
            ++it;
        }
    }
    m_vecSounding.push_back(SSounding{pChannel, bShared});
    pChannel->SetOn(true);
    return ZPP_OK;
}

void CSoundOut::Stop(const CSoundChannel* pChannel)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    for (auto it = m_vecSounding.begin(); it != m_vecSounding.end(); ++it) {
        if (it->pChannel.get() == pChannel) {
            it->pChannel->SetOn(false);
            m_vecSounding.erase(it);
            return;
        }
    }
}

void CSoundOut::Close()
{
    std::uint32_t uDevice;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        for (auto& s : m_vecSounding) {
            s.pChannel->SetOn(false);
        }
        m_vecSounding.clear();
        uDevice = m_uDevice;
        m_uDevice = 0;
    }
    if (uDevice != 0) {
        // Outside the lock: closing waits for a callback that takes it.
        CSdlHost::Instance().Call([uDevice] { SDL_CloseAudioDevice(uDevice); });
    }
}

void CSoundOut::Callback(void* pUser, std::uint8_t* pStream, int nLen)
{
    auto* pSelf = static_cast<CSoundOut*>(pUser);
    auto* pOut = reinterpret_cast<std::int16_t*>(pStream);
    const int nSamples = nLen / 2;
    std::lock_guard<std::mutex> lock(pSelf->m_mtx);
    // A request larger than the mix buffer is answered with silence rather than written past its
    // end.
    if (pSelf->m_vecMix.size() < static_cast<std::size_t>(nSamples)) {
        std::memset(pStream, 0, static_cast<std::size_t>(nLen));
        return;
    }
    std::int32_t* pMix = pSelf->m_vecMix.data();
    std::fill(pMix, pMix + nSamples, 0);
    for (auto& s : pSelf->m_vecSounding) {
        s.pChannel->MixInto(pMix, nSamples / kDeviceChannels);
    }
    for (int i = 0; i < nSamples; ++i) {
        // Sums can leave the 16-bit range: two channels at 20000 give 40000, which is held at
        // 32767 instead of wrapping to a negative value.
        pOut[i] = static_cast<std::int16_t>(std::clamp(pMix[i], -32768, 32767));
    }
}

}  // namespace zpp
