// A port without a window system nor a sound device, through the real
// library: it plays on headless. (X11: DISPLAY unset.)
#include "Env.h"
#include "Stage.h"
#include "ZentPlayerTest.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

// Without an X server a window is no matter: the port plays headless, the
// draw callback getting no device context. Without a sound device the sound
// calls fail with their code, and the file plays on.
TEST_F(ZentPlayerTest, NoWindowSystemNorSoundDevicePlaysOn)
{
    UnsetEnvVar("DISPLAY");
    UnsetEnvVar("WAYLAND_DISPLAY");
    SetEnvVar("SDL_AUDIODRIVER", "no-such-driver");
    SVideoSpec spec;
    spec.nFrames = 20;
    spec.eAudio = EAudioCodec::Aac;
    const auto path = MakeVideo(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec, "zent");
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    WatchEnd(h, rec);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, reinterpret_cast<void*>(std::uintptr_t{0x400001})));
    for (auto fn : {TPLAY_FN(Lib(), TPLAY_PlaySound), TPLAY_FN(Lib(), TPLAY_PlaySoundShare)}) {
        EXPECT_EQ(-1, fn(h));
        EXPECT_EQ(ZPP_ERR_NO_SOUND_DEVICE, CALL(TPLAY_GetLastError)());
    }
    EXPECT_FALSE(CALL(TPLAY_GetSoundStatus)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(20u, rec.vecShown.size());
        EXPECT_EQ(20, rec.nDraws);
        EXPECT_GT(rec.nAudioBlocks, 0);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

}  // namespace tolmtest
