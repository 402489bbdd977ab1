// CSoundOut: the process's sound device (SDL2 audio, opened on the SDL
// thread at the first port that sounds, kept open until the last Play_Fini)
// and the set of ports that sound: one alone (PlaySound) or several mixed
// (PlaySoundShare).
#ifndef ZPP_SOUND_OUT_H
#define ZPP_SOUND_OUT_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "output/SoundChannel.h"

namespace zpp {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceChannels = 2;

class CSoundOut {
public:
    static CSoundOut& Instance();

    // ZPP_OK, or ZPP_ERR_NO_SOUND_DEVICE.
    std::uint32_t Start(const std::shared_ptr<CSoundChannel>& pChannel, bool bShared);
    void Stop(const CSoundChannel* pChannel);
    // The last Play_Fini, on the SDL thread's behalf: the device closes.
    void Close();
    // Frames the device holds beyond what the channels queue.
    int DeviceFrames() const { return m_nDeviceFrames.load(std::memory_order_relaxed); }

private:
    CSoundOut() = default;
    std::uint32_t OpenDevice();  // m_mtx held
    static void Callback(void* pUser, std::uint8_t* pStream, int nLen);

    std::mutex m_mtx;  // also held by the device's callback while it mixes
    std::uint32_t m_uDevice = 0;
    std::atomic<int> m_nDeviceFrames{0};
    struct SSounding {
        std::shared_ptr<CSoundChannel> pChannel;
        bool bShared;
    };
    std::vector<SSounding> m_vecSounding;
    std::vector<std::int32_t> m_vecMix;
};

}  // namespace zpp

#endif
