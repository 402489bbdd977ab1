// tplay run as a program, the way a user runs it: on files ffmpeg makes at
// test time, and between two tplay processes over loopback UDP. A run either
// succeeds with exit status 0 and says what it did, or fails with a non-zero
// status (never a signal) and one line on standard error naming what failed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Env.h"
#include "FileSizeLimit.h"
#include "PackParse.h"
#include "Process.h"
#include "TplayRun.h"
#include "TempDir.h"
#include "UdpPort.h"
#include "VideoFixture.h"
#include "XServer.h"

namespace {

namespace fs = std::filesystem;
using tolmtest::EAudioCodec;
using tolmtest::EVideoCodec;
using tolmtest::SVideoSpec;

// ---- Running tplay -------------------------------------------------------------

using tolmtest::SRun;
using tolmtest::Tplay;

// A failure as the user sees it: an exit status of tplay's own (a signal
// shows as 128 + its number), one line, and the line names the culprit.
void ExpectCleanFailure(const SRun& st, const std::string& strNamed)
{
    EXPECT_GT(st.nStatus, 0) << st;
    EXPECT_LT(st.nStatus, 128) << "ended by a signal" << st;
    EXPECT_EQ(std::count(st.strErr.begin(), st.strErr.end(), '\n'), 1) << "one line on stderr" << st;
    EXPECT_EQ(st.strErr.rfind("tplay: ", 0), 0u) << st;
    EXPECT_NE(st.strErr.find(strNamed), std::string::npos) << "the line names " << strNamed << st;
}

// ---- A small JSON reader: enough to tell that info --json is well formed ------

class CJsonReader {
public:
    explicit CJsonReader(const std::string& strText) : m_str(strText) {}

    // One object and nothing but white space after it; its members' values
    // as text (strings unquoted, everything else as written).
    bool Object(std::map<std::string, std::string>& mapMembers)
    {
        if (!Peek('{') || !ObjectMembers(&mapMembers)) {
            return false;
        }
        Space();
        return m_n == m_str.size();
    }

private:
    void Space()
    {
        while (m_n < m_str.size() && std::isspace(static_cast<unsigned char>(m_str[m_n]))) {
            ++m_n;
        }
    }
    bool Peek(char c)
    {
        Space();
        return m_n < m_str.size() && m_str[m_n] == c;
    }
    bool Take(char c)
    {
        if (!Peek(c)) {
            return false;
        }
        ++m_n;
        return true;
    }
    bool String(std::string& strOut)
    {
        if (!Take('"')) {
            return false;
        }
        strOut.clear();
        while (m_n < m_str.size()) {
            const char c = m_str[m_n++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                strOut += c;
                continue;
            }
            if (m_n >= m_str.size()) {
                return false;
            }
            const char e = m_str[m_n++];
            if (e == 'u') {
                if (m_n + 4 > m_str.size() || !std::all_of(m_str.begin() + m_n, m_str.begin() + m_n + 4,
                                                           [](unsigned char ch) { return std::isxdigit(ch) != 0; })) {
                    return false;
                }
                strOut += '?';  // the code point itself does not matter here
                m_n += 4;
            } else if (std::string("\"\\/bfnrt").find(e) != std::string::npos) {
                strOut += e;
            } else {
                return false;
            }
        }
        return false;
    }
    bool ObjectMembers(std::map<std::string, std::string>* pMembers)
    {
        Take('{');
        if (Take('}')) {
            return true;
        }
        do {
            std::string strName;
            std::string strValue;
            if (!String(strName) || !Take(':') || !Value(strValue)) {
                return false;
            }
            if (pMembers != nullptr && !pMembers->emplace(strName, strValue).second) {
                return false;  // a member twice
            }
        } while (Take(','));
        return Take('}');
    }
    bool Value(std::string& strOut)
    {
        Space();
        if (Peek('"')) {
            return String(strOut);
        }
        const std::size_t nStart = m_n;
        if (Peek('{')) {
            if (!ObjectMembers(nullptr)) {
                return false;
            }
        } else if (Take('[')) {
            if (!Take(']')) {
                std::string strIgnored;
                do {
                    if (!Value(strIgnored)) {
                        return false;
                    }
                } while (Take(','));
                if (!Take(']')) {
                    return false;
                }
            }
        } else {
            static const std::regex kScalar(R"(^(true|false|null|-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?))");
            std::smatch m;
            const std::string strRest = m_str.substr(m_n);
            if (!std::regex_search(strRest, m, kScalar)) {
                return false;
            }
            m_n += static_cast<std::size_t>(m.length(0));
        }
        strOut = m_str.substr(nStart, m_n - nStart);
        return true;
    }

    const std::string& m_str;
    std::size_t m_n = 0;
};

TEST(TplayJsonReaderTest, TellsWellFormedObjectsFromOthers)
{
    struct SCase {
        const char* pszText;
        bool bOk;
    };
    const SCase kCases[] = {
        {R"({"a": 1, "b": "x\"y", "c": null, "d": [1, {"e": true}], "f": -2.5e3})", true},
        {R"({})", true},
        {R"({"a": 1,})", false},
        {R"({"a": 1} x)", false},
        {R"({"a": 01})", false},
        {"{\"a\": \"tab\tinside\"}", false},
        {R"({"a": 1, "a": 2})", false},
        {R"([1, 2])", false},
    };
    for (const SCase& stCase : kCases) {
        std::map<std::string, std::string> mapMembers;
        EXPECT_EQ(CJsonReader(stCase.pszText).Object(mapMembers), stCase.bOk) << stCase.pszText;
    }
    std::map<std::string, std::string> mapMembers;
    ASSERT_TRUE(CJsonReader(R"({"n": 25, "s": "H.264", "z": null})").Object(mapMembers));
    EXPECT_EQ(mapMembers["n"], "25");
    EXPECT_EQ(mapMembers["s"], "H.264");
    EXPECT_EQ(mapMembers["z"], "null");
}

// ---- Media ------------------------------------------------------------------------

// Clips of an exact frame count, so that every count tplay reports has a
// known answer: 30 frames at 25 fps, a key frame every 12 (0, 12, 24).
constexpr int kFrames = 30;
constexpr int kKeyFrames = 3;
constexpr int kWidth = 320;

// Motion JPEG pictures stand alone: each is a key frame.
int KeyFramesOf(const SVideoSpec& stSpec)
{
    return stSpec.eVideo == EVideoCodec::Mjpeg ? kFrames : kKeyFrames;
}
constexpr int kHeight = 240;

SVideoSpec Clip(const char* pszName, EVideoCodec eVideo = EVideoCodec::H264, EAudioCodec eAudio = EAudioCodec::None)
{
    SVideoSpec stSpec;
    stSpec.strName = pszName;
    stSpec.eVideo = eVideo;
    stSpec.eAudio = eAudio;
    stSpec.nWidth = kWidth;
    stSpec.nHeight = kHeight;
    stSpec.nFrames = kFrames;
    stSpec.nGop = 12;
    if (eAudio == EAudioCodec::Aac) {
        stSpec.nSampleRate = 16000;
    }
    return stSpec;
}

bool CanMake(const SVideoSpec& stSpec, std::string& strWhy)
{
    if (!tolmtest::HaveFfmpeg()) {
        strWhy = "ffmpeg is not installed";
        return false;
    }
    if (stSpec.eVideo == EVideoCodec::H265 && !tolmtest::HaveEncoder("libx265")) {
        strWhy = "ffmpeg has no H.265 encoder";
        return false;
    }
    if (stSpec.eVideo == EVideoCodec::Av1 && tolmtest::Av1Encoder().empty()) {
        strWhy = "ffmpeg has no AV1 encoder";
        return false;
    }
    return true;
}

#define SKIP_UNLESS_MAKEABLE(spec)       \
    do {                                 \
        std::string strWhy_;             \
        if (!CanMake((spec), strWhy_)) { \
            GTEST_SKIP() << strWhy_;     \
        }                                \
    } while (0)

// The clip as a user has it: the container file, or a native stream file
// nativemux made of it.
fs::path MakeInput(const fs::path& pathDir, const SVideoSpec& stSpec, bool bNative)
{
    const fs::path pathSource = tolmtest::MakeVideo(pathDir, stSpec);
    if (!bNative) {
        return pathSource;
    }
    return tolmtest::MakeNativeFile(pathSource, pathDir / (stSpec.strName + ".native"));
}

std::string Capture(const std::string& strText, const std::string& strPattern)
{
    std::smatch m;
    if (!std::regex_search(strText, m, std::regex(strPattern)) || m.size() < 2) {
        return "(no match for " + strPattern + ")";
    }
    return m[1].str();
}

std::uint64_t Number(const std::string& strText, const std::string& strPattern)
{
    const std::string strNumber = Capture(strText, strPattern);
    EXPECT_TRUE(!strNumber.empty() && std::all_of(strNumber.begin(), strNumber.end(), ::isdigit))
        << strPattern << " in:\n"
        << strText;
    return std::strtoull(strNumber.c_str(), nullptr, 10);
}

using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream ifs(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& vec)
{
    std::ofstream ofs(path, std::ios::binary);
    ofs.write(reinterpret_cast<const char*>(vec.data()), static_cast<std::streamsize>(vec.size()));
}

// ---- info and play on the kinds of file a user has ---------------------------------

struct SFileCase {
    const char* pszName;
    SVideoSpec stSpec;
    bool bNative;
    const char* pszCodec;  // as tplay names it
};

const SFileCase kFileCases[] = {
    {"Mp4H264", Clip("clip.mp4"), false, "H.264"},
    {"NativeH264", Clip("clip.mp4"), true, "H.264"},
    {"MkvH265", Clip("clip.mkv", EVideoCodec::H265), false, "H.265"},
    {"NativeH265Alaw", Clip("clip.mkv", EVideoCodec::H265, EAudioCodec::Alaw), true, "H.265"},
    {"TsH264Aac", Clip("clip.ts", EVideoCodec::H264, EAudioCodec::Aac), false, "H.264"},
    {"NativeMjpeg", Clip("clip.avi", EVideoCodec::Mjpeg), true, "Motion JPEG"},
};

void PrintTo(const SFileCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayFileTest : public ::testing::TestWithParam<SFileCase> {};

TEST_P(TplayFileTest, InfoTellsCodecSizeAndFrames)
{
    const SFileCase& stCase = GetParam();
    SKIP_UNLESS_MAKEABLE(stCase.stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathInput = MakeInput(dir.Path(), stCase.stSpec, stCase.bNative);
    // Key frames are counted where the file says which they are: native ones.
    const std::string strKeyFrames = stCase.bNative ? std::to_string(KeyFramesOf(stCase.stSpec)) : "null";

    const SRun stText = Tplay({"info", pathInput.string()});
    ASSERT_EQ(stText.nStatus, 0) << stText;
    EXPECT_EQ(Capture(stText.strOut, R"(frames:\s+(\d+))"), std::to_string(kFrames)) << stText;
    EXPECT_EQ(Capture(stText.strOut, R"(picture:\s+(\d+x\d+))"), "320x240") << stText;
    EXPECT_EQ(Capture(stText.strOut, R"(codec:\s+([^\n]+))"), stCase.pszCodec) << stText;
    if (stCase.bNative) {
        EXPECT_EQ(Capture(stText.strOut, R"(key frames:\s+(\d+))"), strKeyFrames) << stText;
    }
    // Every track, the sound too.
    const bool bAudio = stCase.stSpec.eAudio != EAudioCodec::None;
    EXPECT_EQ(Capture(stText.strOut, R"(tracks:\s+(\d+))"), bAudio ? "2" : "1") << stText;
    EXPECT_EQ(Capture(stText.strOut, R"(track 0:\s+video, ([^,\n]+))"), stCase.pszCodec) << stText;
    if (bAudio) {
        EXPECT_EQ(Capture(stText.strOut, R"(track 1:\s+(audio), )"), "audio") << stText;
    }

    const SRun stJson = Tplay({"info", "--json", pathInput.string()});
    ASSERT_EQ(stJson.nStatus, 0) << stJson;
    std::map<std::string, std::string> mapInfo;
    ASSERT_TRUE(CJsonReader(stJson.strOut).Object(mapInfo)) << "not one JSON object" << stJson;
    EXPECT_EQ(mapInfo["file"], pathInput.string());
    EXPECT_EQ(mapInfo["frames"], std::to_string(kFrames));
    EXPECT_EQ(mapInfo["key_frames"], strKeyFrames);
    EXPECT_EQ(mapInfo["width"], std::to_string(kWidth));
    EXPECT_EQ(mapInfo["height"], std::to_string(kHeight));
    EXPECT_EQ(mapInfo["codec"], stCase.pszCodec);
    EXPECT_EQ(mapInfo["head"], stCase.bNative ? "native" : "none");
    EXPECT_EQ(mapInfo["duration_ms"], std::to_string(kFrames * 1000 / 25));
}

// info on native files whose head says little: the picture size left 0
// ("not stated") is found in the pictures, and the head's own system format
// and encoding type are shown as the file holds them.
struct SNativeHeadCase {
    const char* pszName;
    EVideoCodec eVideo;
    const char* pszCodec;
};

const SNativeHeadCase kNativeHeadCases[] = {
    {"H264", EVideoCodec::H264, "H.264"},
    {"Mpeg4", EVideoCodec::Mpeg4, "MPEG-4 Visual"},
};

void PrintTo(const SNativeHeadCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayInfoHeadTest : public ::testing::TestWithParam<SNativeHeadCase> {};

TEST_P(TplayInfoHeadTest, SizeNotStatedAndHeadFieldsAsStored)
{
    const SNativeHeadCase& stCase = GetParam();
    const SVideoSpec stSpec = Clip("clip.mkv", stCase.eVideo);
    SKIP_UNLESS_MAKEABLE(stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathNative = MakeInput(dir.Path(), stSpec, true);
    std::vector<unsigned char> vecFile = ReadBytes(pathNative);
    ASSERT_GT(vecFile.size(), 16u);
    std::fill(vecFile.begin() + 12, vecFile.begin() + 16, 0);  // width and height: not stated
    WriteBytes(pathNative, vecFile);
    char szHead[64];
    std::snprintf(szHead, sizeof(szHead), "system format 0x%02x%02x, encode type 0x%02x%02x", vecFile[9], vecFile[8],
                  vecFile[11], vecFile[10]);

    const SRun st = Tplay({"info", pathNative.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_EQ(Capture(st.strOut, R"(picture:\s+(\d+x\d+))"), "320x240") << st;
    EXPECT_EQ(Capture(st.strOut, R"(codec:\s+([^\n]+))"), stCase.pszCodec) << st;
    EXPECT_NE(st.strOut.find(szHead), std::string::npos) << szHead << st;
    EXPECT_NE(std::string(szHead).find("0x0000"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, TplayInfoHeadTest, ::testing::ValuesIn(kNativeHeadCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

TEST_P(TplayFileTest, HeadlessPlayShowsEveryFrame)
{
    const SFileCase& stCase = GetParam();
    SKIP_UNLESS_MAKEABLE(stCase.stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathInput = MakeInput(dir.Path(), stCase.stSpec, stCase.bNative);

    const SRun st = Tplay({"play", pathInput.string(), "--headless", "--speed", "4"});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_EQ(Capture(st.strOut, R"(played (\d+ of \d+) frames)"),
              std::to_string(kFrames) + " of " + std::to_string(kFrames))
        << st;
}

INSTANTIATE_TEST_SUITE_P(Files, TplayFileTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// Without --headless play opens a window on the X server it finds, sounds
// the file and plays it through; with no X server it plays headless.
TEST(TplayPlay, WindowAndSoundWhenThereIsAnXServer)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CXServer& x = tolmtest::CXServer::Shared();
    if (!x.Ok()) {
        GTEST_SKIP() << x.Error();
    }
    tolmtest::CTempDir dir;
    tolmtest::SVideoSpec spec;
    spec.nFrames = kFrames;
    spec.eAudio = tolmtest::EAudioCodec::Aac;
    spec.nSampleRate = 48000;
    const fs::path pathInput = tolmtest::MakeVideo(dir.Path(), spec);
    const fs::path pathSound = dir.Path() / "sound.raw";
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "disk");
    tolmtest::SetEnvVar("SDL_DISKAUDIOFILE", pathSound.string());

    SRun st = Tplay({"play", pathInput.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_NE(std::string::npos, st.strOut.find("played ")) << st;
    EXPECT_EQ(std::string::npos, st.strOut.find("(headless)")) << st;
    std::error_code ec;
    EXPECT_GT(fs::file_size(pathSound, ec), 0u) << "the sound device was not opened";

    tolmtest::UnsetEnvVar("DISPLAY");
    st = Tplay({"play", pathInput.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_NE(std::string::npos, st.strOut.find("(headless)")) << st;
}

// Without a sound device a file without sound plays with no word about
// sound, and a file with sound is told why it plays silent; the sound
// library's own complaints stay off the terminal.
TEST(TplayPlay, WarnsOfSilenceOnlyForAFileWithSound)
{
    const SVideoSpec stSilent = Clip("silent.mp4");
    const SVideoSpec stSound = Clip("sound.mp4", EVideoCodec::H264, EAudioCodec::Aac);
    SKIP_UNLESS_MAKEABLE(stSound);
    tolmtest::CXServer& x = tolmtest::CXServer::Shared();
    if (!x.Ok()) {
        GTEST_SKIP() << x.Error();
    }
    tolmtest::CTempDir dir;
    const fs::path pathSilent = tolmtest::MakeVideo(dir.Path(), stSilent);
    const fs::path pathSound = tolmtest::MakeVideo(dir.Path(), stSound);
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "no-such-driver");
    SRun st = Tplay({"play", pathSilent.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_EQ(std::string::npos, st.strErr.find("sound")) << st;
    st = Tplay({"play", pathSound.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_NE(std::string::npos, st.strErr.find("plays without sound: ZPP_ERR_NO_SOUND_DEVICE")) << st;

    // ALSA, with or without a card here. Its configuration code leaks inside
    // libdbus when no card is found: not ours to report.
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "alsa");
    tolmtest::SetEnvVar("ASAN_OPTIONS", tolmtest::GetEnvVar("ASAN_OPTIONS").value_or("") + ":detect_leaks=0");
    st = Tplay({"play", pathSound.string()});
    EXPECT_EQ(std::string::npos, st.strErr.find("ALSA lib")) << st;
}

// tplay run on a pseudo-terminal of its own, as in a terminal window: the
// terminal is its standard input and its controlling terminal.
class CTerminalRun {
public:
    explicit CTerminalRun(const std::vector<std::string>& vecArgs, const fs::path& pathOut)
    {
        m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_nMaster < 0 || grantpt(m_nMaster) != 0 || unlockpt(m_nMaster) != 0) {
            return;
        }
        m_strSlave = ptsname(m_nMaster);
        m_uFirstModes = LocalModes();
        std::vector<std::string> vecArgv = {TPLAY_TEST_BINARY};
        vecArgv.insert(vecArgv.end(), vecArgs.begin(), vecArgs.end());
        std::vector<char*> vecPtrs;
        for (std::string& str : vecArgv) {
            vecPtrs.push_back(&str[0]);
        }
        vecPtrs.push_back(nullptr);
        posix_spawn_file_actions_t stActions;
        posix_spawn_file_actions_init(&stActions);
        // Opened by the leader of a new session, the terminal becomes its own.
        posix_spawn_file_actions_addopen(&stActions, 0, m_strSlave.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_addopen(&stActions, 1, pathOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&stActions, 1, 2);
        posix_spawnattr_t stAttr;
        posix_spawnattr_init(&stAttr);
        posix_spawnattr_setflags(&stAttr, POSIX_SPAWN_SETSID);
        if (posix_spawn(&m_pid, vecPtrs[0], &stActions, &stAttr, vecPtrs.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&stActions);
        posix_spawnattr_destroy(&stAttr);
    }
    ~CTerminalRun()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_nMaster >= 0) {
            close(m_nMaster);
        }
    }
    CTerminalRun(const CTerminalRun&) = delete;
    CTerminalRun& operator=(const CTerminalRun&) = delete;

    bool Ok() const { return m_pid > 0; }
    // LocalModes() before tplay started.
    tcflag_t FirstModes() const { return m_uFirstModes; }
    void Type(const std::string& str)
    {
        EXPECT_EQ(write(m_nMaster, str.data(), str.size()), static_cast<ssize_t>(str.size()));
    }
    void Signal(int nSignal) { kill(m_pid, nSignal); }
    // The exit status; 128 + the signal's number for a signal.
    int Wait()
    {
        int nStatus = 0;
        if (m_pid <= 0 || waitpid(m_pid, &nStatus, 0) != m_pid) {
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    }
    // The terminal's line discipline: whether it reads whole lines and echoes.
    tcflag_t LocalModes() const
    {
        const int nFd = open(m_strSlave.c_str(), O_RDWR | O_NOCTTY);
        struct termios st {};
        const bool bOk = nFd >= 0 && tcgetattr(nFd, &st) == 0;
        if (nFd >= 0) {
            close(nFd);
        }
        return bOk ? st.c_lflag & (ICANON | ECHO) : 0;
    }

private:
    int m_nMaster = -1;
    std::string m_strSlave;
    tcflag_t m_uFirstModes = 0;
    pid_t m_pid = -1;
};

// Small pictures for ten seconds at 1x: long enough that a key ends it early.
SVideoSpec TenSeconds()
{
    SVideoSpec stSpec = Clip("clip.mp4");
    stSpec.nWidth = 160;
    stSpec.nHeight = 120;
    stSpec.nFrames = 250;
    return stSpec;
}

// True once tplay reads single keys without echo (a loaded machine may take
// a while to start it).
bool WaitForSingleKeys(const CTerminalRun& run)
{
    const auto tUntil = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (run.LocalModes() != 0 && std::chrono::steady_clock::now() < tUntil) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return run.LocalModes() == 0;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream ifs(path);
    return std::string((std::istreambuf_iterator<char>(ifs)), std::istreambuf_iterator<char>());
}

using KeyTyping = std::vector<std::pair<int, const char*>>;  // after so many ms, these keys

// tplay run in a terminal, the keys typed once it reads single keys: what it
// printed (empty when it read no keys); the run is to end with status 0.
std::string TypeIntoRun(const std::vector<std::string>& vecArgs, const KeyTyping& vecTyping, const fs::path& pathDir)
{
    const fs::path pathOut = pathDir / "out.txt";
    CTerminalRun run(vecArgs, pathOut);
    if (!run.Ok() || !WaitForSingleKeys(run)) {
        ADD_FAILURE() << "tplay did not start reading single keys";
        return {};
    }
    for (const auto& stStep : vecTyping) {
        std::this_thread::sleep_for(std::chrono::milliseconds(stStep.first));
        run.Type(stStep.second);
    }
    EXPECT_EQ(run.Wait(), 0);
    return ReadText(pathOut);
}

// Keys typed in the terminal steer the run as keys in the window do.
struct SKeyCase {
    const char* pszName;
    KeyTyping vecTyping;
    const char* pszSpeed;  // the speed the final line names
    int nShownBelow;       // 0: the run reaches the end of the file; else it shows fewer frames
};

const SKeyCase kKeyCases[] = {
    // Unpaused, ten seconds show 250 frames; quit after one, far fewer.
    {"QuitEarly", {{1000, "q"}}, "1", 200},
    // Paused at once for two seconds: hardly any.
    {"PauseAtOnceThenQuit", {{0, " "}, {2000, "q"}}, "1", 25},
    {"EscapeQuits", {{1000, "\033"}}, "1", 200},
    {"FasterFourTimes", {{0, "++++"}}, "16", 0},
    {"FasterThenSlower", {{0, "+++-"}}, "4", 0},
    // Right arrow: 5 s on at once, then the rest of the ten at 1x to the end.
    {"RightArrowSeeks", {{0, "\033[C"}}, "1", 200},
};

void PrintTo(const SKeyCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayPlayKeysTest : public ::testing::TestWithParam<SKeyCase> {};

TEST_P(TplayPlayKeysTest, TerminalKeysSteerTheRun)
{
    const SKeyCase& stCase = GetParam();
    tolmtest::CTempDir dir;
    const SVideoSpec stSpec = TenSeconds();
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathInput = tolmtest::MakeVideo(dir.Path(), stSpec);
    const std::string strOut = TypeIntoRun({"play", "--headless", pathInput.string()}, stCase.vecTyping, dir.Path());
    const std::uint64_t nShown = Number(strOut, R"(played (\d+) of 250 frames)");
    if (stCase.nShownBelow == 0) {
        EXPECT_EQ(nShown, 250u) << strOut;
    } else {
        EXPECT_LT(nShown, static_cast<std::uint64_t>(stCase.nShownBelow)) << strOut;
    }
    EXPECT_NE(strOut.find(std::string(" at ") + stCase.pszSpeed + "x (headless)"), std::string::npos) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Keys, TplayPlayKeysTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// Keys come from a terminal only: a pipe on standard input is left to
// whoever fills it (a script's list of files, say), and the file plays on.
TEST(TplayPlay, APipeOnStandardInputIsNoKeys)
{
    tolmtest::CTempDir dir;
    SVideoSpec stSpec = TenSeconds();
    stSpec.nFrames = 50;
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathInput = tolmtest::MakeVideo(dir.Path(), stSpec);
    SRun st;
    st.nStatus = tolmtest::RunProcess({"sh", "-c", "printf q | \"$0\" play --headless --speed 4 \"$1\"",
                                       TPLAY_TEST_BINARY, pathInput.string()},
                                      &st.strOut, &st.strErr);
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_NE(st.strOut.find("played 50 of 50 frames"), std::string::npos) << st;
}

// In a terminal, q quits at once, and the terminal reads lines and echoes
// again afterwards, whether tplay ends by itself or by Ctrl-C's signal.
TEST(TplayPlay, TerminalKeysAndTheTerminalGivenBack)
{
    tolmtest::CTempDir dir;
    const SVideoSpec stSpec = TenSeconds();
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathInput = tolmtest::MakeVideo(dir.Path(), stSpec);
    for (const bool bSignal : {false, true}) {
        const fs::path pathOut = dir / "out.txt";
        CTerminalRun run({"play", "--headless", pathInput.string()}, pathOut);
        ASSERT_TRUE(run.Ok());
        const tcflag_t uBefore = run.FirstModes();
        ASSERT_EQ(uBefore, static_cast<tcflag_t>(ICANON | ECHO));
        EXPECT_TRUE(WaitForSingleKeys(run)) << "single keys, no echo while playing";
        if (bSignal) {
            run.Signal(SIGINT);
            EXPECT_EQ(run.Wait(), 128 + SIGINT);
        } else {
            run.Type("q");
            EXPECT_EQ(run.Wait(), 0);
            const std::string strOut = ReadText(pathOut);
            EXPECT_LT(Number(strOut, R"(played (\d+) of 250 frames)"), 200u) << strOut;
        }
        EXPECT_EQ(run.LocalModes(), uBefore) << (bSignal ? "after Ctrl-C" : "after q");
    }
}

// The window opens at the picture's size, and every picture decoded is
// shown or counted as not shown, at 16x too.
TEST(TplayPlay, WindowAtThePictureSizeAndCountsThatAgree)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CXServer& x = tolmtest::CXServer::Shared();
    if (!x.Ok()) {
        GTEST_SKIP() << x.Error();
    }
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "dummy");
    for (const auto& stSize : {std::make_pair(1280, 720), std::make_pair(320, 240)}) {
        tolmtest::CTempDir dir;
        SVideoSpec stSpec = Clip("clip.mp4");
        stSpec.nWidth = stSize.first;
        stSpec.nHeight = stSize.second;
        stSpec.nFrames = 100;
        const fs::path pathInput = tolmtest::MakeVideo(dir.Path(), stSpec);
        const SRun st = Tplay({"play", "--speed", "16", pathInput.string()});
        ASSERT_EQ(st.nStatus, 0) << st;
        const std::string strSize = std::to_string(stSize.first) + "x" + std::to_string(stSize.second);
        EXPECT_NE(st.strOut.find("in a " + strSize + " window"), std::string::npos) << st;
        std::smatch m;
        const std::string strLine = st.strOut;
        ASSERT_TRUE(std::regex_search(
            strLine, m,
            std::regex(R"(played (\d+) of 100 frames \((\d+) decoded, \d+ dropped\), (\d+) decoded but not shown)")))
            << st;
        EXPECT_EQ(std::stoull(m[1]) + std::stoull(m[3]), std::stoull(m[2])) << st;
    }
}

// ---- several files in one group ---------------------------------------------------------

struct SGroupFile {
    SVideoSpec stSpec;
    bool bNative;
};

// A group's clips: different lengths and rates, each a file of its own name.
std::vector<SGroupFile> GroupFiles(int nFiles)
{
    std::vector<SGroupFile> vec;
    const int arrFrames[] = {30, 18, 45, 24};
    const int arrRates[] = {25, 15, 30, 20};
    for (int i = 0; i < nFiles; ++i) {
        SVideoSpec stSpec = Clip(i % 2 == 0 ? "clip.mp4" : "clip.mkv");
        stSpec.strName = "c" + std::to_string(i + 1) + (i % 2 == 0 ? ".mp4" : ".mkv");
        stSpec.nWidth = 160;
        stSpec.nHeight = 120;
        stSpec.nFrames = arrFrames[i % 4];
        stSpec.nRate = arrRates[i % 4];
        vec.push_back({stSpec, i == 1});
    }
    return vec;
}

std::vector<std::string> MakeGroup(const fs::path& pathDir, const std::vector<SGroupFile>& vecFiles)
{
    std::vector<std::string> vecPaths;
    for (const SGroupFile& stFile : vecFiles) {
        vecPaths.push_back(MakeInput(pathDir, stFile.stSpec, stFile.bNative).string());
    }
    return vecPaths;
}

class TplayGroupTest : public ::testing::TestWithParam<int> {};

// Every file of the group is played through, each counted on a line of its
// own, whatever its length and rate.
TEST_P(TplayGroupTest, HeadlessCountsEachChannel)
{
    const std::vector<SGroupFile> vecFiles = GroupFiles(GetParam());
    SKIP_UNLESS_MAKEABLE(vecFiles.front().stSpec);
    tolmtest::CTempDir dir;
    const std::vector<std::string> vecPaths = MakeGroup(dir.Path(), vecFiles);
    std::vector<std::string> vecArgs = {"play", "--headless"};
    vecArgs.insert(vecArgs.end(), vecPaths.begin(), vecPaths.end());

    const SRun st = Tplay(vecArgs);
    ASSERT_EQ(st.nStatus, 0) << st;
    for (std::size_t i = 0; i < vecFiles.size(); ++i) {
        const std::string strFrames = std::to_string(vecFiles[i].stSpec.nFrames);
        std::string strPattern = "channel " + std::to_string(i + 1) + " " + vecPaths[i] +
                                 R"(: played (\d+ of \d+) frames \(\d+ decoded, \d+ dropped\))";
        strPattern = std::regex_replace(strPattern, std::regex(R"([.])"), R"(\.)");
        EXPECT_EQ(Capture(st.strOut, strPattern), strFrames + " of " + strFrames) << st;
    }
    EXPECT_NE(st.strOut.find("played " + std::to_string(vecFiles.size()) + " files in one group"), std::string::npos)
        << st;
}

INSTANTIATE_TEST_SUITE_P(Files, TplayGroupTest, ::testing::Values(2, 4),
                         [](const auto& paramInfo) { return std::to_string(paramInfo.param) + "Files"; });

// A key acts on the whole group: typed in the terminal, it reaches the
// members the keys do not go to as well.
struct SGroupKeyCase {
    const char* pszName;
    KeyTyping vecTyping;
    const char* pszSpeed;    // the speed the final line names
    int nShownBelowPercent;  // each file shows fewer of its frames; 0: each is decoded to its end
};

const SGroupKeyCase kGroupKeyCases[] = {
    {"RightArrowSeeksAll", {{0, "\033[C"}}, "1", 80},
    {"PauseAtOnceHoldsAll", {{0, " "}, {2000, "q"}}, "1", 10},
    {"FasterForAll", {{0, "++"}}, "4", 0},
};

void PrintTo(const SGroupKeyCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayGroupKeysTest : public ::testing::TestWithParam<SGroupKeyCase> {};

TEST_P(TplayGroupKeysTest, TerminalKeysSteerEveryFile)
{
    const SGroupKeyCase& stCase = GetParam();
    tolmtest::CTempDir dir;
    // Ten seconds each, at two rates.
    SVideoSpec stFirst = TenSeconds();
    SVideoSpec stSecond = TenSeconds();
    stSecond.strName = "slow.mkv";
    stSecond.nRate = 10;
    stSecond.nFrames = 100;
    SKIP_UNLESS_MAKEABLE(stFirst);
    const std::vector<std::pair<fs::path, int>> vecFiles = {{tolmtest::MakeVideo(dir.Path(), stFirst), 250},
                                                            {tolmtest::MakeVideo(dir.Path(), stSecond), 100}};
    const std::string strOut =
        TypeIntoRun({"play", "--headless", vecFiles[0].first.string(), vecFiles[1].first.string()}, stCase.vecTyping,
                    dir.Path());
    for (std::size_t i = 0; i < vecFiles.size(); ++i) {
        const int nTotal = vecFiles[i].second;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(strOut, m,
                                      std::regex("channel " + std::to_string(i + 1) + R"( \S+: played (\d+) of )" +
                                                 std::to_string(nTotal) + R"( frames \((\d+) decoded)")))
            << strOut;
        if (stCase.nShownBelowPercent == 0) {
            // Through to the end; a member the group's clock runs ahead of at
            // high speed passes over pictures, so not every one is shown.
            EXPECT_EQ(std::stoi(m[2]), nTotal) << "file " << i + 1 << strOut;
        } else {
            EXPECT_LT(std::stoi(m[1]) * 100, nTotal * stCase.nShownBelowPercent) << "file " << i + 1 << strOut;
        }
    }
    EXPECT_NE(strOut.find(std::string(" at ") + stCase.pszSpeed + "x (headless)"), std::string::npos) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Keys, TplayGroupKeysTest, ::testing::ValuesIn(kGroupKeyCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// Under an X server the group shows in one window: a cell a file, the cells
// in rows of ceil(sqrt(n)), each at the picture's size.
TEST(TplayGroup, GridWindowOfACellAFile)
{
    const std::vector<SGroupFile> vecFiles = GroupFiles(3);
    SKIP_UNLESS_MAKEABLE(vecFiles.front().stSpec);
    tolmtest::CXServer& x = tolmtest::CXServer::Shared();
    if (!x.Ok()) {
        GTEST_SKIP() << x.Error();
    }
    tolmtest::SetEnvVar("SDL_AUDIODRIVER", "dummy");
    tolmtest::CTempDir dir;
    std::vector<std::string> vecArgs = {"play", "--speed", "4"};
    const std::vector<std::string> vecPaths = MakeGroup(dir.Path(), vecFiles);
    vecArgs.insert(vecArgs.end(), vecPaths.begin(), vecPaths.end());

    const SRun st = Tplay(vecArgs);
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_NE(st.strOut.find("in a 320x240 window of 3 cells, 2 a row"), std::string::npos) << st;
    EXPECT_EQ(std::count(st.strOut.begin(), st.strOut.end(), '\n'), 4) << st;
}

// More files than a 4 x 4 grid, or one that does not open, fail the run
// with one line saying which.
TEST(TplayGroup, RefusesTooManyFilesAndNamesOneThatDoesNotOpen)
{
    tolmtest::CTempDir dir;
    const std::string strMissing = (dir.Path() / "missing.mp4").string();
    std::vector<std::string> vecArgs = {"play", "--headless"};
    vecArgs.insert(vecArgs.end(), 17, strMissing);
    ExpectCleanFailure(Tplay(vecArgs), "at most 16 files");

    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    const std::string strClip = tolmtest::MakeVideo(dir.Path(), stSpec).string();
    ExpectCleanFailure(Tplay({"play", "--headless", strClip, strMissing}), strMissing);
}

// ---- snapshot -------------------------------------------------------------------------

struct SSnapshotCase {
    const char* pszName;
    const char* pszOutput;
    const char* pszCodec;  // as ffprobe names the image's
};

const SSnapshotCase kSnapshotCases[] = {
    {"Jpeg", "picture.jpg", "mjpeg"},
    {"Bmp", "picture.bmp", "bmp"},
};

void PrintTo(const SSnapshotCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplaySnapshotTest : public ::testing::TestWithParam<SSnapshotCase> {};

TEST_P(TplaySnapshotTest, PictureAtTheTimeOpensInFfprobe)
{
    const SSnapshotCase& stCase = GetParam();
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathInput = MakeInput(dir.Path(), stSpec, false);
    const fs::path pathOut = dir / stCase.pszOutput;

    const SRun st = Tplay({"snapshot", pathInput.string(), "--at", "0.4", "-o", pathOut.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    // 0.4 s into a 25 fps clip is its frame 10.
    EXPECT_EQ(Capture(st.strOut, R"(frame (\d+) at)"), "10") << st;
    auto mapImage = tolmtest::FfprobeStream(pathOut, "v:0");
    EXPECT_EQ(mapImage["codec_name"], stCase.pszCodec);
    EXPECT_EQ(mapImage["width"], std::to_string(kWidth));
    EXPECT_EQ(mapImage["height"], std::to_string(kHeight));
}

INSTANTIATE_TEST_SUITE_P(Formats, TplaySnapshotTest, ::testing::ValuesIn(kSnapshotCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// ---- convert ------------------------------------------------------------------------------

struct SConvertCase {
    const char* pszName;
    SVideoSpec stSpec;
    const char* pszBack;  // the container the native file goes back into
    bool bAudioKept;      // false: the container cannot hold the audio codec
};

const SConvertCase kConvertCases[] = {
    {"H264Mp4Aac", Clip("clip.mp4", EVideoCodec::H264, EAudioCodec::Aac), "back.mp4", true},
    {"H264TsAacToMkv", Clip("clip.ts", EVideoCodec::H264, EAudioCodec::Aac), "back.mkv", true},
    {"H265MkvAlaw", Clip("clip.mkv", EVideoCodec::H265, EAudioCodec::Alaw), "back.mkv", true},
    {"H265MkvAlawToMp4", Clip("clip.mkv", EVideoCodec::H265, EAudioCodec::Alaw), "back.mp4", false},
    {"Mpeg4Mp4", Clip("clip.mp4", EVideoCodec::Mpeg4), "back.mp4", true},
    {"MjpegAviMulawToMkv", Clip("clip.avi", EVideoCodec::Mjpeg, EAudioCodec::Mulaw), "back.mkv", true},
    {"Av1MkvToMp4", Clip("clip.mkv", EVideoCodec::Av1), "back.mp4", true},
    {"H264RawToMp4", Clip("clip.h264"), "back.mp4", true},
};

void PrintTo(const SConvertCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayConvertTest : public ::testing::TestWithParam<SConvertCase> {};

// The MD5 of every audio packet's coded data, as ffmpeg copies it out; AAC
// without ADTS headers, which some containers keep and others drop.
std::vector<std::string> AudioPacketMd5(const fs::path& path, bool bAac)
{
    std::vector<std::string> vecArgs = {"ffmpeg",      "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                        path.string(), "-map",     "0:a:0",        "-c:a",      "copy"};
    if (bAac) {
        vecArgs.insert(vecArgs.end(), {"-bsf:a", "aac_adtstoasc"});
    }
    vecArgs.insert(vecArgs.end(), {"-f", "framemd5", "-"});
    std::string strOut, strErr;
    EXPECT_EQ(tolmtest::RunProcess(vecArgs, &strOut, &strErr), 0) << strErr;
    std::vector<std::string> vecMd5;
    std::istringstream iss(strOut);
    std::string strLine;
    while (std::getline(iss, strLine)) {
        if (strLine.empty() || strLine[0] == '#') {
            continue;
        }
        // stream, dts, pts, duration, size, hash[, side data]
        std::istringstream issLine(strLine);
        std::string strField;
        for (int i = 0; i < 6 && std::getline(issLine, strField, ','); ++i) {
        }
        vecMd5.push_back(strField.substr(strField.find_first_not_of(' ')));
    }
    return vecMd5;
}

TEST_P(TplayConvertTest, ThereAndBackDecodesToTheSamePictures)
{
    const SConvertCase& stCase = GetParam();
    SKIP_UNLESS_MAKEABLE(stCase.stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stCase.stSpec);
    const fs::path pathNative = dir / "clip.native";
    const fs::path pathBack = dir / stCase.pszBack;
    const bool bAudio = stCase.stSpec.eAudio != EAudioCodec::None;

    const SRun stThere = Tplay({"convert", pathSource.string(), pathNative.string()});
    ASSERT_EQ(stThere.nStatus, 0) << stThere;
    EXPECT_EQ(stThere.strErr, "") << "a whole file draws no warning" << stThere;
    EXPECT_NE(stThere.strOut.find(std::to_string(kFrames) + " video frames"), std::string::npos) << stThere;
    EXPECT_NE(stThere.strOut.find(std::to_string(KeyFramesOf(stCase.stSpec)) + " key frames"), std::string::npos)
        << stThere;

    const SRun stBack = Tplay({"convert", pathNative.string(), pathBack.string()});
    ASSERT_EQ(stBack.nStatus, 0) << stBack;
    EXPECT_NE(stBack.strOut.find(std::to_string(kFrames) + " video frames"), std::string::npos) << stBack;
    // Only a warning for audio the container cannot hold, on one line.
    EXPECT_EQ(stBack.strErr.empty(), stCase.bAudioKept || !bAudio) << stBack;

    // Copied, not re-encoded: every picture decodes as before, and the audio
    // frames are the same frames.
    EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathBack), tolmtest::FfmpegFrameMd5(pathSource));
    if (bAudio) {
        const bool bAac = stCase.stSpec.eAudio == EAudioCodec::Aac;
        if (stCase.bAudioKept) {
            const std::vector<std::string> vecSource = AudioPacketMd5(pathSource, bAac);
            EXPECT_FALSE(vecSource.empty());
            EXPECT_EQ(AudioPacketMd5(pathBack, bAac), vecSource);
        } else {
            EXPECT_TRUE(tolmtest::FfprobePackets(pathBack, "a").empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, TplayConvertTest, ::testing::ValuesIn(kConvertCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// The output's extension picks its kind, and a B-frame clip keeps its
// presentation times whichever way it goes: ffprobe finds the length and the
// frame rate of the source, and every picture decodes as before.
struct SConvertChain {
    const char* pszName;
    std::vector<const char*> vecSteps;  // the outputs, each converted from the one before
    // The source's times begin before 0, as an MP4 whose edit list starts
    // the pictures late leaves them: its first frames are decoded and shown
    // before 0.
    bool bEarlyStart = false;
};

const SConvertChain kConvertChains[] = {
    {"Mp4ToMkv", {"out.mkv"}},
    {"Mp4ToTs", {"out.ts"}},
    {"Mp4ToNativeToMp4", {"mid.native", "out.mp4"}},
    {"Mp4ToNativeToTs", {"mid.native", "out.ts"}},
    {"Mp4ToMkvToNativeToMov", {"mid.mkv", "mid.native", "out.mov"}},
    {"EarlyMp4ToNativeToMp4", {"mid.native", "out.mp4"}, true},
    {"EarlyMp4ToMkv", {"out.mkv"}, true},
};

void PrintTo(const SConvertChain& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayConvertKindTest : public ::testing::TestWithParam<SConvertChain> {};

// The length, frame rate and frame count ffprobe finds for the first video stream.
std::string ProbeTiming(const fs::path& path)
{
    std::string strOut, strErr;
    EXPECT_EQ(tolmtest::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                                    "-show_entries", "format=duration:stream=avg_frame_rate,nb_read_frames", "-of",
                                    "default=noprint_wrappers=1", path.string()},
                                   &strOut, &strErr),
              0)
        << strErr;
    // MPEG-TS lists its streams once more under their program.
    std::set<std::string> setLines;
    std::istringstream iss(strOut);
    for (std::string strLine; std::getline(iss, strLine);) {
        setLines.insert(strLine);
    }
    std::string strTiming;
    for (const std::string& strLine : setLines) {
        strTiming += strLine + " ";
    }
    return strTiming;
}

TEST_P(TplayConvertKindTest, BFramesKeepTheirTimes)
{
    tolmtest::CTempDir dir;
    SVideoSpec stSpec = Clip("clip.mp4");
    stSpec.nFrames = 50;  // two seconds at 25 fps
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stSpec);
    ASSERT_GT(std::stoi(tolmtest::FfprobeStream(pathSource, "v:0")["has_b_frames"]), 0);
    fs::path pathFrom = pathSource;
    if (GetParam().bEarlyStart) {
        pathFrom = dir / "early.mp4";
        std::string strOut, strErr;
        ASSERT_EQ(tolmtest::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", pathSource.string(), "-c",
                                        "copy", "-output_ts_offset", "-0.08", "-avoid_negative_ts", "disabled",
                                        pathFrom.string()},
                                       &strOut, &strErr),
                  0)
            << strErr;
        ASSERT_LT(tolmtest::FfprobePackets(pathFrom, "v:0").front().nPtsUs, 0);
    }
    for (const char* pszStep : GetParam().vecSteps) {
        const fs::path pathTo = dir / pszStep;
        const SRun st = Tplay({"convert", pathFrom.string(), pathTo.string()});
        ASSERT_EQ(st.nStatus, 0) << st;
        EXPECT_EQ(st.strErr, "") << st;
        EXPECT_NE(st.strOut.find("50 video frames"), std::string::npos) << st;
        EXPECT_NE(st.strOut.find("2.000 s"), std::string::npos) << st;
        pathFrom = pathTo;
    }
    EXPECT_EQ(ProbeTiming(pathFrom), ProbeTiming(pathSource));
    EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathFrom), tolmtest::FfmpegFrameMd5(pathSource));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TplayConvertKindTest, ::testing::ValuesIn(kConvertChains),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// A name convert cannot write is refused before anything is made, rather
// than given a native stream under it.
TEST(TplayConvertKind, RefusesAnOutputItCannotWrite)
{
    tolmtest::CTempDir dir;
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stSpec);
    for (const char* pszOut : {"out.avi", "out", "out.webm"}) {
        const fs::path pathOut = dir / pszOut;
        const SRun st = Tplay({"convert", pathSource.string(), pathOut.string()});
        ExpectCleanFailure(st, pathOut.string());
        EXPECT_NE(st.strErr.find(".mkv"), std::string::npos) << "names the kinds it writes" << st;
        EXPECT_FALSE(fs::exists(pathOut)) << pszOut;
    }
}

// --metadata puts the side file's packets into a native output at their
// times; a line outside the schema fails the run before anything is written.
TEST(TplayConvertKind, MetadataSideFileGoesIntoTheNativeStream)
{
    tolmtest::CTempDir dir;
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stSpec);
    const fs::path pathMeta = dir / "meta.jsonl";
    std::ofstream(pathMeta) << "{\"ts\":80000,\"objects\":[{\"id\":2,\"rect\":[10,20,300,400]}]}\n"
                            << "\n"
                            << "{\"text\":[{\"pos\":[5,5],\"text\":\"gate\"}],\"ts\":0}\n";
    const fs::path pathOut = dir / "out.native";
    const SRun st = Tplay({"convert", "--metadata", pathMeta.string(), pathSource.string(), pathOut.string()});
    ASSERT_EQ(0, st.nStatus) << st;
    std::ifstream in(pathOut, std::ios::binary);
    std::vector<unsigned char> vecFile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(vecFile.size(), 40u);
    void* hParser = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, vecFile.data());
    ASSERT_NE(nullptr, hParser);
    ZENTANA_InputData(hParser, vecFile.data() + 40, static_cast<unsigned>(vecFile.size() - 40));
    ZENTANA_InputEnd(hParser);
    std::vector<std::pair<std::uint64_t, std::string>> vecMeta;
    bool bBeforeItsPicture = true;
    std::uint64_t nLastMeta = 0;
    ZENTANA_PACKET stPacket{};
    while (ZENTANA_GetOnePacketEx(hParser, &stPacket) == 0) {
        if (stPacket.nType == ZENTANA_TYPE_METADATA) {
            EXPECT_EQ(0x2001, stPacket.nCodec);
            vecMeta.emplace_back(stPacket.nTimestamp,
                                 std::string(reinterpret_cast<const char*>(stPacket.pPayload), stPacket.nPayloadLen));
            nLastMeta = stPacket.nTimestamp;
        } else if (stPacket.nType == ZENTANA_TYPE_VIDEO && stPacket.nTimestamp >= 80000 && vecMeta.size() < 2) {
            bBeforeItsPicture = false;
        }
    }
    ZENTANA_Destroy(hParser);
    ASSERT_EQ(2u, vecMeta.size());
    EXPECT_EQ(0u, vecMeta[0].first);
    EXPECT_EQ("{\"text\":[{\"pos\":[5,5],\"text\":\"gate\"}]}", vecMeta[0].second);
    EXPECT_EQ(80000u, nLastMeta);
    EXPECT_EQ("{\"objects\":[{\"id\":2,\"rect\":[10,20,300,400]}]}", vecMeta[1].second);
    EXPECT_TRUE(bBeforeItsPicture) << "a packet comes before the pictures of its time";

    std::ofstream(pathMeta) << "{\"ts\":0}\n{\"ts\":1,\"objects\":[{\"id\":1,\"rect\":[0,0,9000,1]}]}\n";
    const fs::path pathBad = dir / "bad.native";
    const SRun stBad = Tplay({"convert", "--metadata", pathMeta.string(), pathSource.string(), pathBad.string()});
    ExpectCleanFailure(stBad, pathMeta.string());
    EXPECT_NE(stBad.strErr.find("line 2: rect: outside 0..8191"), std::string::npos) << stBad;
    EXPECT_FALSE(fs::exists(pathBad));
    const SRun stMp4 =
        Tplay({"convert", "--metadata", pathMeta.string(), pathSource.string(), (dir / "out.mp4").string()});
    ExpectCleanFailure(stMp4, pathMeta.string());
    EXPECT_FALSE(fs::exists(dir / "out.mp4"));
}

// ---- the command line ------------------------------------------------------------------

TEST(TplayCommandLine, TellsItsVersion)
{
    const SRun st = Tplay({"--version"});
    EXPECT_EQ(st.nStatus, 0) << st;
    EXPECT_TRUE(std::regex_match(st.strOut, std::regex(R"(tplay \d+\.\d+\.\d+\.\d+\n)"))) << st;
}

// A mistyped command is answered with the one meant; a word near none with
// the hint to the list alone.
TEST(TplayCommandLine, SuggestsTheCommandMeant)
{
    const struct {
        const char* pszTyped;
        const char* pszMeant;  // nullptr: none is near
    } kCases[] = {{"plya", "play"},      {"ifno", "info"},     {"snapshto", "snapshot"},
                  {"cnvert", "convert"}, {"docter", "doctor"}, {"xyzzy", nullptr}};
    for (const auto& stCase : kCases) {
        const SRun st = Tplay({stCase.pszTyped, "file"});
        ExpectCleanFailure(st, stCase.pszTyped);
        if (stCase.pszMeant != nullptr) {
            EXPECT_NE(st.strErr.find(std::string("did you mean ") + stCase.pszMeant + "?"), std::string::npos) << st;
        } else {
            EXPECT_EQ(st.strErr.find("did you mean"), std::string::npos) << st;
        }
    }
}

// ---- ability --------------------------------------------------------------------------------

TEST(TplayAbilityTest, ListsTheBundledPlugin)
{
    const SRun st = Tplay({"ability"});
    ASSERT_EQ(st.nStatus, 0) << st;
    EXPECT_TRUE(std::regex_search(st.strOut, std::regex("(^|\n)zent\n"))) << st;
    EXPECT_TRUE(std::regex_search(st.strOut, std::regex(R"(codecs\s+H\.264)"))) << st;
}

// doctor tells why no plugin loads: on the build tree all is well; on a copy
// of tplay and the library without the plugin, or with a file that is no
// library, it says so, with the loader's own message; a command that finds no
// plugin points to doctor.
TEST(TplayDoctorTest, TellsWhyNoPluginLoads)
{
    const SRun stGood = Tplay({"doctor"});
    ASSERT_EQ(stGood.nStatus, 0) << stGood;
    EXPECT_NE(stGood.strOut.find("plugin file:  loads"), std::string::npos) << stGood;
    EXPECT_TRUE(std::regex_search(stGood.strOut, std::regex(R"(decode ids:\s+dahua db33 zent)"))) << stGood;

    namespace fs = std::filesystem;
    const fs::path pathBin = fs::path(TPLAY_TEST_BINARY).parent_path();
    const fs::path pathLib = pathBin.parent_path() / "lib";
    tolmtest::CTempDir dir;
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "lib");
    fs::copy_file(TPLAY_TEST_BINARY, dir / "bin" / "tplay");
    for (const auto& entry : fs::directory_iterator(pathLib)) {
        if (entry.is_regular_file() && entry.path().extension() == ".so") {
            fs::copy_file(entry.path(), dir / "lib" / entry.path().filename());
        }
    }
    const std::string strCopy = (dir / "bin" / "tplay").string();
    SRun stMissing;
    stMissing.nStatus = tolmtest::RunProcess({strCopy, "doctor"}, &stMissing.strOut, &stMissing.strErr);
    EXPECT_EQ(stMissing.nStatus, 1) << stMissing;
    EXPECT_NE(stMissing.strOut.find("plugin file:  missing"), std::string::npos) << stMissing;
    EXPECT_NE(stMissing.strOut.find("no plugin was taken"), std::string::npos) << stMissing;
    // A command that needs a handle sends the user to doctor.
    std::ofstream(dir / "clip.mp4", std::ios::binary) << std::string(64, '\0');
    SRun stNoHandle;
    stNoHandle.nStatus =
        tolmtest::RunProcess({strCopy, "info", (dir / "clip.mp4").string()}, &stNoHandle.strOut, &stNoHandle.strErr);
    EXPECT_NE(stNoHandle.nStatus, 0) << stNoHandle;
    EXPECT_NE(stNoHandle.strErr.find("no play handle (is the play plugin installed? tplay doctor tells why)"),
              std::string::npos)
        << stNoHandle;

    const fs::path pathPlugin = dir / "lib" / "play_plugins" / "zent_play_plugin" / "zent_play_plugin.dll";
    fs::create_directories(pathPlugin.parent_path());
    std::ofstream(pathPlugin) << "not a library";
    SRun stBroken;
    stBroken.nStatus = tolmtest::RunProcess({strCopy, "doctor"}, &stBroken.strOut, &stBroken.strErr);
    EXPECT_EQ(stBroken.nStatus, 1) << stBroken;
    EXPECT_NE(stBroken.strOut.find("plugin file:  does not load: "), std::string::npos) << stBroken;
    EXPECT_NE(stBroken.strOut.find(pathPlugin.string()), std::string::npos) << "the loader names the file" << stBroken;
}

// ---- record and serve over loopback UDP ----------------------------------------------------

using tolmtest::RecordWhileServing;
using tolmtest::SRecordRun;

bool CanTellWhenTheRecorderListens()
{
    return tolmtest::CanTellBoundUdpPorts();
}

class TplayStreamTest : public ::testing::TestWithParam<bool> {};

TEST_P(TplayStreamTest, RecordingHoldsEveryFrameServed)
{
    const bool bRtp = GetParam();
    const SVideoSpec stSpec = Clip("clip.mp4", EVideoCodec::H264, EAudioCodec::Aac);
    SKIP_UNLESS_MAKEABLE(stSpec);
    if (!CanTellWhenTheRecorderListens()) {
        GTEST_SKIP() << "no /proc/net/udp to tell when the recorder listens";
    }
    tolmtest::CTempDir dir;
    const fs::path pathNative = MakeInput(dir.Path(), stSpec, true);
    const fs::path pathRecord = dir / "recording.native";
    const SRecordRun stRun = RecordWhileServing(pathNative, pathRecord, bRtp);
    const SRun& stServe = stRun.stServe;
    const SRun& stRecord = stRun.stRecord;
    ASSERT_EQ(stServe.nStatus, 0) << stServe;
    ASSERT_EQ(stRecord.nStatus, 0) << stRecord;

    const SRun stInfo = Tplay({"info", "--json", pathRecord.string()});
    ASSERT_EQ(stInfo.nStatus, 0) << stInfo;
    std::map<std::string, std::string> mapInfo;
    ASSERT_TRUE(CJsonReader(stInfo.strOut).Object(mapInfo)) << stInfo;
    EXPECT_EQ(mapInfo["frames"], std::to_string(kFrames)) << stInfo;
    EXPECT_EQ(mapInfo["key_frames"], std::to_string(kKeyFrames)) << stInfo;
    EXPECT_EQ(mapInfo["width"], std::to_string(kWidth)) << stInfo;

    // The recording is a native file like any other: it converts back and
    // decodes to the served pictures.
    const fs::path pathBack = dir / "recording.mp4";
    const SRun stBack = Tplay({"convert", pathRecord.string(), pathBack.string()});
    ASSERT_EQ(stBack.nStatus, 0) << stBack;
    EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathBack), tolmtest::FfmpegFrameMd5(dir / stSpec.strName));
}

INSTANTIATE_TEST_SUITE_P(Transports, TplayStreamTest, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return std::string(paramInfo.param ? "Rtp" : "Bare"); });

// An event clip from the command line, with small times so that the stream
// takes a few seconds to serve: 1 s before an event at 2 s, 1 s after. The
// clip decodes to the served pictures from the key frame at or before 1 s
// to the last at or before 3 s.
TEST(TplayEventClip, HoldsTheSecondsAroundTheEvent)
{
    SVideoSpec stSpec;
    stSpec.strName = "live.mp4";
    stSpec.nRate = 10;
    stSpec.nGop = 5;
    stSpec.nBFrames = 0;
    stSpec.dSeconds = 4;
    SKIP_UNLESS_MAKEABLE(stSpec);
    if (!CanTellWhenTheRecorderListens()) {
        GTEST_SKIP() << "no /proc/net/udp to tell when the recorder listens";
    }
    tolmtest::CTempDir dir;
    const fs::path pathNative = MakeInput(dir.Path(), stSpec, true);
    const fs::path pathClip = dir / "clip.native";
    const SRecordRun stRun = RecordWhileServing(pathNative, pathClip, false,
                                                {"--duration", "20", "--pre", "1", "--post", "1", "--event-at", "2"});
    ASSERT_EQ(stRun.stServe.nStatus, 0) << stRun.stServe;
    ASSERT_EQ(stRun.stRecord.nStatus, 0) << stRun.stRecord;

    const std::vector<tolmtest::SProbePacket> vecPackets = tolmtest::FfprobePackets(dir / stSpec.strName, "v:0");
    std::size_t nFirst = 0;
    std::size_t nLast = 0;
    for (std::size_t i = 0; i < vecPackets.size(); ++i) {
        if (vecPackets[i].nPtsUs <= 1000000 && vecPackets[i].bKey) {
            nFirst = i;
        }
        if (vecPackets[i].nPtsUs <= 3000000) {
            nLast = i;
        }
    }
    const std::vector<std::string> vecSource = tolmtest::FfmpegFrameMd5(dir / stSpec.strName);
    ASSERT_LT(nLast, vecSource.size());
    const std::vector<std::string> vecWant(vecSource.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                           vecSource.begin() + static_cast<std::ptrdiff_t>(nLast + 1));
    EXPECT_EQ(Number(stRun.stRecord.strOut, "clip [^:]+: ([0-9]+) frames"), vecWant.size()) << stRun.stRecord;
    const fs::path pathBack = dir / "clip.mp4";
    const SRun stBack = Tplay({"convert", pathClip.string(), pathBack.string()});
    ASSERT_EQ(stBack.nStatus, 0) << stBack;
    EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathBack), vecWant);
}

// ---- failures ---------------------------------------------------------------------------------

// What the failure cases run against: a directory with a small native file
// and a file of random bytes, and a UDP port some other socket holds.
struct SFailureEnv {
    fs::path pathDir;
    fs::path pathNative;
    fs::path pathRandom;
    int nBusyPort = -1;
};

struct SFailureCase {
    const char* pszName;
    // The arguments, and what the error line must name.
    std::function<std::vector<std::string>(const SFailureEnv&, std::string& strNamed)> fnArgs;
    // A file that must not be left behind (relative to the directory), if any.
    const char* pszNoOutput;
};

const SFailureCase kFailureCases[] = {
    {"InfoMissingFile",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = (env.pathDir / "missing.mp4").string();
         return std::vector<std::string>{"info", strNamed};
     },
     nullptr},
    {"PlayMissingFile",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = (env.pathDir / "missing.mp4").string();
         return std::vector<std::string>{"play", "--headless", strNamed};
     },
     nullptr},
    {"SnapshotMissingFile",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = (env.pathDir / "missing.mp4").string();
         return std::vector<std::string>{"snapshot", strNamed, "--at", "0", "-o", (env.pathDir / "x.jpg").string()};
     },
     "x.jpg"},
    {"InfoRandomBytes",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = env.pathRandom.string();
         return std::vector<std::string>{"info", strNamed};
     },
     nullptr},
    {"PlayRandomBytes",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = env.pathRandom.string();
         return std::vector<std::string>{"play", "--headless", strNamed};
     },
     nullptr},
    {"ConvertMissingFile",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = (env.pathDir / "missing.mp4").string();
         return std::vector<std::string>{"convert", strNamed, (env.pathDir / "out.native").string()};
     },
     "out.native"},
    {"ConvertRandomBytesToNative",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = env.pathRandom.string();
         return std::vector<std::string>{"convert", strNamed, (env.pathDir / "out.native").string()};
     },
     "out.native"},
    {"ConvertRandomBytesToMp4",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = env.pathRandom.string();
         return std::vector<std::string>{"convert", strNamed, (env.pathDir / "out.mp4").string()};
     },
     "out.mp4"},
    {"ConvertUnsupportedCodec",
     [](const SFailureEnv& env, std::string& strNamed) {
         SVideoSpec stSpec = Clip("mpeg2.ts");
         stSpec.strVideoEncoder = "mpeg2video";  // no native codec value
         strNamed = tolmtest::MakeVideo(env.pathDir, stSpec).string();
         return std::vector<std::string>{"convert", strNamed, (env.pathDir / "out.native").string()};
     },
     "out.native"},
    {"ConvertOutputIsInput",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = "clip.native";
         return std::vector<std::string>{"convert", env.pathNative.string(),
                                         (env.pathDir / "." / "clip.native").string()};
     },
     nullptr},
    {"ConvertNativeToNative",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = env.pathNative.string();
         return std::vector<std::string>{"convert", strNamed, (env.pathDir / "out.native").string()};
     },
     "out.native"},
    {"UnknownOption",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = "--bogus";
         return std::vector<std::string>{"info", "--bogus", env.pathNative.string()};
     },
     nullptr},
    {"UnknownCommand",
     [](const SFailureEnv&, std::string& strNamed) {
         strNamed = "frobnicate";
         return std::vector<std::string>{"frobnicate"};
     },
     nullptr},
    {"RecordPortInUse",
     [](const SFailureEnv& env, std::string& strNamed) {
         strNamed = "udp://127.0.0.1:" + std::to_string(env.nBusyPort);
         return std::vector<std::string>{
             "record", "--listen", strNamed, "-o", (env.pathDir / "rec.native").string(), "--duration", "1"};
     },
     "rec.native"},
};

void PrintTo(const SFailureCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayFailureTest : public ::testing::TestWithParam<SFailureCase> {};

TEST_P(TplayFailureTest, FailsWithOneLineNamingTheProblem)
{
    const SFailureCase& stCase = GetParam();
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    tolmtest::CTempDir dir;
    SFailureEnv env;
    env.pathDir = dir.Path();
    env.pathNative = MakeInput(dir.Path(), stSpec, false);
    env.pathNative = tolmtest::MakeNativeFile(env.pathNative, dir / "clip.native");
    env.pathRandom = dir / "random.bin";
    {
        std::mt19937 rng(20240101);
        std::ofstream ofs(env.pathRandom, std::ios::binary);
        for (int i = 0; i < 256 * 1024; ++i) {
            ofs.put(static_cast<char>(rng() & 0xFF));
        }
    }
    // Held for the whole case: record must find the port taken.
    const int nBusy = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(nBusy, 0);
    sockaddr_in stAddr{};
    stAddr.sin_family = AF_INET;
    stAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof(stAddr);
    ASSERT_EQ(::bind(nBusy, reinterpret_cast<sockaddr*>(&stAddr), sizeof(stAddr)), 0);
    ASSERT_EQ(::getsockname(nBusy, reinterpret_cast<sockaddr*>(&stAddr), &nLen), 0);
    env.nBusyPort = ntohs(stAddr.sin_port);
    const auto nNativeSize = fs::file_size(env.pathNative);

    std::string strNamed;
    const std::vector<std::string> vecArgs = stCase.fnArgs(env, strNamed);
    const SRun st = Tplay(vecArgs);
    ::close(nBusy);
    ExpectCleanFailure(st, strNamed);
    if (stCase.pszNoOutput != nullptr) {
        EXPECT_FALSE(fs::exists(dir / stCase.pszNoOutput)) << "left behind: " << stCase.pszNoOutput;
    }
    EXPECT_EQ(fs::file_size(env.pathNative), nNativeSize) << "the input was changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, TplayFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// A missing file is told with the system's reason, in the words other
// tools use.
TEST(TplayMissingFile, SaysTheSystemsReason)
{
    tolmtest::CTempDir dir;
    const std::string strMissing = (dir.Path() / "missing.mp4").string();
    for (const auto& vecArgs :
         {std::vector<std::string>{"info", strMissing}, std::vector<std::string>{"play", "--headless", strMissing}}) {
        const SRun st = Tplay(vecArgs);
        ExpectCleanFailure(st, strMissing);
        std::string strLower = st.strErr;
        std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(std::string::npos, strLower.find("no such file or directory")) << st;
    }
}

// ---- damaged input, short runs, starts that do not hold -------------------------------------

// Where the pattern begins in the bytes, in order.
std::vector<std::size_t> FindAll(const Bytes& vec, const Bytes& vecPattern)
{
    std::vector<std::size_t> vecAt;
    auto it = vec.begin();
    while ((it = std::search(it, vec.end(), vecPattern.begin(), vecPattern.end())) != vec.end()) {
        vecAt.push_back(static_cast<std::size_t>(it - vec.begin()));
        ++it;
    }
    return vecAt;
}

// A native file whose first key frame has a damaged header: the reader
// passes over it, and the frames after it up to the next key frame have
// nothing to be decoded from.
fs::path DamagedNative(const fs::path& pathDir)
{
    const fs::path pathNative = MakeInput(pathDir, Clip("clip.mp4"), true);
    Bytes vec = ReadBytes(pathNative);
    const std::vector<std::size_t> vecFrames = FindAll(vec, {0xB7, 'Z', 'F', 'R'});
    EXPECT_GT(vecFrames.size(), 5u);
    const auto itKey = std::find_if(vecFrames.begin(), vecFrames.end(), [&](std::size_t nAt) {
        return vec.at(nAt + 4) == ZENTANA_TYPE_VIDEO && (vec.at(nAt + 5) & ZENTANA_PACKET_KEY_FRAME) != 0;
    });
    EXPECT_NE(itKey, vecFrames.end());
    vec.at(*itKey + 12) ^= 0xFF;  // its sequence number, under the header's check
    const fs::path pathDamaged = pathDir / "damaged.native";
    WriteBytes(pathDamaged, vec);
    return pathDamaged;
}

// The dropped count is the plugin's at the end of the run, also when the run
// is over before the plugin's first report of the second.
TEST(TplayPlay, DroppedCountIsRightForAShortRun)
{
    SKIP_UNLESS_MAKEABLE(Clip("clip.mp4"));
    tolmtest::CTempDir dir;
    const fs::path pathDamaged = DamagedNative(dir.Path());

    const SRun st = Tplay({"play", pathDamaged.string(), "--headless", "--speed", "16"});
    ASSERT_EQ(st.nStatus, 0) << st;
    const std::string strLine = R"(played \d+ of (\d+) frames \((\d+) decoded, (\d+) dropped\))";
    const std::uint64_t nTotal = Number(st.strOut, strLine);
    const std::uint64_t nDecoded = Number(st.strOut, R"(played \d+ of \d+ frames \((\d+) decoded)");
    const std::uint64_t nDropped = Number(st.strOut, R"(decoded, (\d+) dropped)");
    EXPECT_GT(nDropped, 0u) << st;
    EXPECT_EQ(nDecoded + nDropped, nTotal) << "every frame is either decoded or dropped" << st;
}

// A run that shows no frame of a file that has frames, or that does not
// begin where --start says, does not end as a success.
struct SStartCase {
    const char* pszName;
    SVideoSpec stSpec;
    const char* pszStart;
    int nFrom;       // the frame --start names
    bool bMustPlay;  // false: the plugin may not seek in this kind of file
};

SVideoSpec Frames(SVideoSpec stSpec, int nFrames)
{
    stSpec.nFrames = nFrames;
    return stSpec;
}

const SStartCase kStartCases[] = {
    {"Mp4", Clip("clip.mp4"), "0.4", 10, true},
    {"Native", Clip("clip.mp4"), "0.4", 10, true},
    {"RawH264", Frames(Clip("clip.h264"), 50), "1", 25, false},
};

void PrintTo(const SStartCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayStartTest : public ::testing::TestWithParam<SStartCase> {};

TEST_P(TplayStartTest, PlaysFromTheStartOrFails)
{
    const SStartCase& stCase = GetParam();
    SKIP_UNLESS_MAKEABLE(stCase.stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathInput = MakeInput(dir.Path(), stCase.stSpec, std::string(stCase.pszName) == "Native");

    const SRun st = Tplay({"play", pathInput.string(), "--headless", "--speed", "4", "--start", stCase.pszStart});
    if (stCase.bMustPlay || st.nStatus == 0) {
        ASSERT_EQ(st.nStatus, 0) << st;
        const int nFrames = stCase.stSpec.nFrames;
        EXPECT_EQ(Capture(st.strOut, R"(played (\d+ of \d+) frames)"),
                  std::to_string(nFrames - stCase.nFrom) + " of " + std::to_string(nFrames))
            << st;
    } else {
        ExpectCleanFailure(st, pathInput.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TplayStartTest, ::testing::ValuesIn(kStartCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

// A Matroska file one of whose clusters lost its header converts as a player
// would play it, and says how many frames are missing, as a damaged native
// file does; the undamaged file converts without a word.
TEST(TplayConvertDamage, DamagedMatroskaWarnsWithTheFramesMissing)
{
    const SVideoSpec stSpec = Frames(Clip("clip.mkv"), 50);
    SKIP_UNLESS_MAKEABLE(stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathMkv = tolmtest::MakeVideo(dir.Path(), stSpec);
    const SRun stWhole = Tplay({"convert", pathMkv.string(), (dir / "whole.native").string()});
    ASSERT_EQ(stWhole.nStatus, 0) << stWhole;
    EXPECT_EQ(stWhole.strErr, "") << stWhole;

    Bytes vec = ReadBytes(pathMkv);
    const std::vector<std::size_t> vecClusters = FindAll(vec, {0x1F, 0x43, 0xB6, 0x75});
    ASSERT_GE(vecClusters.size(), 3u) << "one cluster a group";
    for (std::size_t i = 0; i < 8; ++i) {
        vec.at(vecClusters[2] + i) ^= 0xFF;  // the third group's cluster: its ID and size
    }
    const fs::path pathDamaged = dir / "damaged.mkv";
    WriteBytes(pathDamaged, vec);

    const SRun st = Tplay({"convert", pathDamaged.string(), (dir / "damaged.native").string()});
    ASSERT_EQ(st.nStatus, 0) << "damage is passed over" << st;
    EXPECT_EQ(std::count(st.strErr.begin(), st.strErr.end(), '\n'), 1) << st;
    EXPECT_EQ(st.strErr.rfind("tplay: " + pathDamaged.string() + ": warning: damaged", 0), 0u) << st;
    const std::uint64_t nWritten = Number(st.strOut, R"((\d+) video frames)");
    const std::uint64_t nMissing = Number(st.strErr, R"((\d+) video frames missing)");
    EXPECT_GT(nMissing, 0u) << st;
    EXPECT_EQ(nWritten + nMissing, 50u) << st;
}

#if TOLM_TEST_HAS_FILE_SIZE_LIMIT

// ---- a disk that fills up -----------------------------------------------------------------------

TEST(TplayDiskFull, SnapshotThatDoesNotFitLeavesNoImage)
{
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    tolmtest::CTempDir dir;
    const fs::path pathInput = MakeInput(dir.Path(), stSpec, false);
    for (const char* pszOut : {"picture.jpg", "picture.bmp"}) {
        const fs::path pathOut = dir / pszOut;
        SRun st;
        {
            tolmtest::CFileSizeLimit limit(1000);
            st = Tplay({"snapshot", pathInput.string(), "--at", "0.4", "-o", pathOut.string()});
        }
        ExpectCleanFailure(st, pathOut.string());
        EXPECT_FALSE(fs::exists(pathOut)) << "a cut image is left behind" << st;
    }
}

// What the packet parser finds in a native file behind its head.
struct SWholePackets {
    std::uint64_t nEnd = 0;  // where the last whole packet ends
    std::uint64_t nVideoFrames = 0;
};

SWholePackets ParseNative(const fs::path& path)
{
    const Bytes vec = ReadBytes(path);
    SWholePackets st;
    if (vec.size() < ZENTANA_HEAD_SIZE) {
        ADD_FAILURE() << path << " holds no head";
        return st;
    }
    void* h = ZENTANA_CreateStreamEx(16 * 1024 * 1024, vec.data());
    if (h == nullptr) {
        ADD_FAILURE() << path << " does not begin with a native head";
        return st;
    }
    st.nEnd = ZENTANA_HEAD_SIZE;
    ZENTANA_InputData(h, vec.data() + ZENTANA_HEAD_SIZE, static_cast<unsigned>(vec.size() - ZENTANA_HEAD_SIZE));
    ZENTANA_PACKET stPacket{};
    while (ZENTANA_GetOnePacketEx(h, &stPacket) == 0) {
        st.nEnd = ZENTANA_HEAD_SIZE + stPacket.nStreamOffset + static_cast<std::uint64_t>(stPacket.nLength);
        st.nVideoFrames += stPacket.nType == ZENTANA_TYPE_VIDEO ? 1 : 0;
    }
    ZENTANA_Destroy(h);
    return st;
}

struct SRecordFullCase {
    const char* pszName;
    std::uint64_t (*fnRoom)(std::uint64_t nServed);  // bytes a file may hold, from the served file's size
    bool bKept;                                      // false: no whole video frame fits
};

const SRecordFullCase kRecordFullCases[] = {
    {"NoRoom", [](std::uint64_t) -> std::uint64_t { return 0; }, false},
    {"RoomForTheHead", [](std::uint64_t) -> std::uint64_t { return 1000; }, false},
    {"RoomForHalf", [](std::uint64_t n) -> std::uint64_t { return n / 2; }, true},
};

void PrintTo(const SRecordFullCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

class TplayRecordFullTest : public ::testing::TestWithParam<SRecordFullCase> {};

// A recording the disk stops is kept up to its last whole frame and the
// message says how much that is; one without a whole frame is removed.
TEST_P(TplayRecordFullTest, KeepsWholeFramesOrNothing)
{
    const SRecordFullCase& stCase = GetParam();
    const SVideoSpec stSpec = Clip("clip.mp4");
    SKIP_UNLESS_MAKEABLE(stSpec);
    if (!CanTellWhenTheRecorderListens()) {
        GTEST_SKIP() << "no /proc/net/udp to tell when the recorder listens";
    }
    tolmtest::CTempDir dir;
    const fs::path pathNative = MakeInput(dir.Path(), stSpec, true);
    const fs::path pathRecord = dir / "recording.native";
    SRecordRun stRun;
    {
        tolmtest::CFileSizeLimit limit(stCase.fnRoom(fs::file_size(pathNative)));
        stRun = RecordWhileServing(pathNative, pathRecord, false);
    }
    ASSERT_EQ(stRun.stServe.nStatus, 0) << stRun.stServe;
    const SRun& st = stRun.stRecord;
    ExpectCleanFailure(st, pathRecord.string());
    if (!stCase.bKept) {
        EXPECT_FALSE(fs::exists(pathRecord)) << "an empty recording is left behind" << st;
        return;
    }
    ASSERT_TRUE(fs::exists(pathRecord)) << st;
    const std::uint64_t nKept = Number(st.strErr, R"(last whole frame \((\d+) video frames)");
    const SWholePackets stFile = ParseNative(pathRecord);
    EXPECT_EQ(stFile.nEnd, fs::file_size(pathRecord)) << "the file ends in a cut frame";
    EXPECT_EQ(stFile.nVideoFrames, nKept) << st;
    EXPECT_GT(nKept, 0u);
    EXPECT_LT(nKept, static_cast<std::uint64_t>(kFrames));
    const SRun stInfo = Tplay({"info", "--json", pathRecord.string()});
    ASSERT_EQ(stInfo.nStatus, 0) << stInfo;
    std::map<std::string, std::string> mapInfo;
    ASSERT_TRUE(CJsonReader(stInfo.strOut).Object(mapInfo)) << stInfo;
    EXPECT_EQ(mapInfo["frames"], std::to_string(nKept)) << stInfo;
}

INSTANTIATE_TEST_SUITE_P(Room, TplayRecordFullTest, ::testing::ValuesIn(kRecordFullCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.pszName); });

#endif

// ---- fisheye ---------------------------------------------------------------------------

// A 180 degree fisheye clip: play and snapshot correct it with --fisheye;
// the snapshot is ffmpeg's own v360 panorama of the same frame.
TEST(TplayFisheye, PlayAndSnapshotCorrectThePicture)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    tolmtest::CTempDir dir;
    const fs::path pathFish = dir / "fish.mp4";
    std::string strErr;
    ASSERT_EQ(0, tolmtest::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x160:r=25",
                                       "-vf", "v360=input=e:output=fisheye:h_fov=180:v_fov=180:w=160:h=160",
                                       "-frames:v", "25", "-c:v", "libx264", "-pix_fmt", "yuv420p", pathFish.string()},
                                      nullptr, &strErr))
        << strErr;
    const SRun stPlay = Tplay({"play", "--headless", "--speed", "4", "--fisheye", "double", pathFish.string()});
    ASSERT_EQ(stPlay.nStatus, 0) << stPlay;
    EXPECT_NE(stPlay.strOut.find("played 25 of 25 frames"), std::string::npos) << stPlay;

    const fs::path pathShot = dir / "pano.bmp";
    const SRun st = Tplay({"snapshot", pathFish.string(), "--at", "0.4", "--fisheye", "panorama", "--mount", "ceiling",
                           "-o", pathShot.string()});
    ASSERT_EQ(st.nStatus, 0) << st;
    auto mapImage = tolmtest::FfprobeStream(pathShot, "v:0");
    EXPECT_EQ(mapImage["width"], "320");
    EXPECT_EQ(mapImage["height"], "80");
    // Both as RGB: the snapshot, and ffmpeg's panorama of frame 10.
    std::string strShot, strGraph;
    ASSERT_EQ(0, tolmtest::RunProcess({"ffmpeg", "-v", "error", "-i", pathShot.string(), "-f", "rawvideo", "-pix_fmt",
                                       "rgb24", "-"},
                                      &strShot, &strErr));
    ASSERT_EQ(0, tolmtest::RunProcess(
                     {"ffmpeg", "-v", "error", "-i", pathFish.string(), "-vf",
                      "select=eq(n\\,10),crop=160:160:0:0,v360=input=fisheye:ih_fov=180:iv_fov=180:output=equirect:"
                      "pitch=-90:w=320:h=160,crop=iw:ih/2:0:ih/2",
                      "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                     &strGraph, &strErr))
        << strErr;
    ASSERT_EQ(strShot.size(), strGraph.size());
    double dDiff = 0;
    for (std::size_t i = 0; i < strShot.size(); ++i) {
        dDiff += std::abs(static_cast<unsigned char>(strShot[i]) - static_cast<unsigned char>(strGraph[i]));
    }
    EXPECT_LT(dDiff / static_cast<double>(strShot.size()), 3.0) << "not the panorama";

    ExpectCleanFailure(Tplay({"play", "--headless", "--fisheye", "sideways", pathFish.string()}), "--fisheye");
}

}  // namespace
