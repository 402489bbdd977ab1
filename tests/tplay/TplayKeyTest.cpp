// tplay and encrypted native files: convert writes one with the key from a
// file, play and info read it with the key from a file, the environment or
// the command line, and say so when the key is missing or wrong. The key
// never appears in anything tplay prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Env.h"
#include "Process.h"
#include "TplayRun.h"
#include "TempDir.h"
#include "VideoFixture.h"

namespace {

namespace fs = std::filesystem;

// Keys are written as hexadecimal digits: 32 here and in kWrongHex, 64 in kKey256Hex, the two
// lengths the tests expect tplay to accept.
const std::string kKeyHex = "8f3a5c2e917b44d0a6e1c3b5d7f90e2a";
// Differs from kKeyHex in its last digit alone, so that even a near miss has to be refused.
const std::string kWrongHex = "8f3a5c2e917b44d0a6e1c3b5d7f90e2b";
const std::string kKey256Hex = "00112233445566778899aabbccddeeff102132435465768798a9bacbdcedfe0f";

using tolmtest::SRun;

// Stands in for tolmtest::Tplay throughout these tests, so that each run is also searched for the
// keys. The search matches a whole key as written above; a shortened key or one in capitals needs
// a check of its own.
SRun RunTplay(const std::vector<std::string>& vecArgs)
{
    const SRun st = tolmtest::Tplay(vecArgs);
    // Whatever the outcome, no key is printed.
    for (const std::string* pKey : {&kKeyHex, &kWrongHex, &kKey256Hex}) {
        EXPECT_EQ(std::string::npos, st.strOut.find(*pKey)) << st.strOut;
        EXPECT_EQ(std::string::npos, st.strErr.find(*pKey)) << st.strErr;
    }
    return st;
}

class TplayKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Failing runs end while plugin threads still hold memory.
        tolmtest::SetEnvVar("ASAN_OPTIONS", tolmtest::GetEnvVar("ASAN_OPTIONS").value_or("") + ":detect_leaks=0");
        // A key left in the caller's environment would open the file in the case that gives none,
        // so the variable is emptied before each test.
        tolmtest::SetEnvVar("TPLAY_KEY", "");
        tolmtest::SVideoSpec stSpec;
        stSpec.strName = "clip.mp4";
        stSpec.nFrames = 25;
        m_pathSource = tolmtest::MakeVideo(m_dir.Path(), stSpec);
    }
    // Each call overwrites the same key.txt, so a path returned earlier then leads to the newest
    // key. The stream is a temporary, closed at the end of its statement, so the file is complete
    // before tplay reads it. The key ends in a newline, which tplay has to tolerate.
    fs::path KeyFile(const std::string& strHex)
    {
        const fs::path path = m_dir / "key.txt";
        std::ofstream(path) << strHex << "\n";
        return path;
    }
    // The clip converted, encrypted with the key in strHex.
    fs::path Encrypted(const std::string& strHex)
    {
        // The name is fixed, so a second call in one test converts over the first call's output.
        const fs::path pathOut = m_dir / "clip.native";
        const SRun st =
            RunTplay({"convert", "--key-file", KeyFile(strHex).string(), m_pathSource.string(), pathOut.string()});
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; after a failed conversion the caller still goes on with this path.
        EXPECT_EQ(0, st.nStatus) << st.strErr;
        EXPECT_NE(std::string::npos, st.strOut.find("25 video frames")) << st.strOut;
        return pathOut;
    }

    tolmtest::CTempDir m_dir;
    fs::path m_pathSource;
};

TEST_F(TplayKeyTest, EncryptedFilePlaysWithItsKeyFromEachSource)
{
    for (const std::string& strHex : {kKeyHex, kKey256Hex}) {
        // Labels a failure with the key's length, 32 or 64, and not with the key.
        SCOPED_TRACE(strHex.size());
        const fs::path pathFile = Encrypted(strHex);
        const fs::path pathKey = KeyFile(strHex);
        SRun st = RunTplay({"play", "--headless", "--speed", "16", "--key-file", pathKey.string(), pathFile.string()});
        EXPECT_EQ(0, st.nStatus) << st.strErr;
        EXPECT_NE(std::string::npos, st.strOut.find("played 25 of 25 frames")) << st.strOut;
        st = RunTplay({"play", "--headless", "--speed", "16", "--key", strHex, pathFile.string()});
        EXPECT_NE(std::string::npos, st.strOut.find("played 25 of 25 frames")) << st.strOut;
        // This run has no key option, so it can open the file only through the variable, which is
        // emptied again straight after so that later runs don't inherit it.
        tolmtest::SetEnvVar("TPLAY_KEY", strHex);
        st = RunTplay({"info", pathFile.string()});
        tolmtest::SetEnvVar("TPLAY_KEY", "");
        EXPECT_EQ(0, st.nStatus) << st.strErr;
        EXPECT_NE(std::string::npos, st.strOut.find("picture:     160x120")) << st.strOut;
    }
}

TEST_F(TplayKeyTest, MissingOrWrongKeyIsNamedAndNothingPlays)
{
    const fs::path pathFile = Encrypted(kKeyHex);
    const struct {
        std::vector<std::string> vecKeyArgs;
        const char* pszSaid;
    } kCases[] = {
        {{}, "it is encrypted: give its key"},
        {{"--key", kWrongHex}, "the key given does not open it"},
        {{"--key", kKey256Hex}, "the key given does not open it"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszSaid);
        std::vector<std::string> vecArgs = {"play", "--headless", "--speed", "16"};
        vecArgs.insert(vecArgs.end(), c.vecKeyArgs.begin(), c.vecKeyArgs.end());
        vecArgs.push_back(pathFile.string());
        const SRun st = RunTplay(vecArgs);
        EXPECT_EQ(1, st.nStatus);
        // The total of 25 is still reported although no frame could be shown.
        EXPECT_NE(std::string::npos, st.strOut.find("played 0 of 25 frames")) << st.strOut;
        EXPECT_NE(std::string::npos, st.strErr.find(c.pszSaid)) << st.strErr;
    }
}

TEST_F(TplayKeyTest, RefusesAKeyItCannotUseWithoutPrintingIt)
{
    const fs::path pathFile = Encrypted(kKeyHex);
    const std::string strBad = kKeyHex.substr(2);  // 30 digits
    SRun st = RunTplay({"play", "--headless", "--key", strBad, pathFile.string()});
    EXPECT_EQ(1, st.nStatus);
    EXPECT_NE(std::string::npos, st.strErr.find("--key: the key must be 32 or 64 hexadecimal digits")) << st.strErr;
    // RunTplay would miss this leak: it looks for all 32 digits of kKeyHex, and strBad is only the
    // last 30 of them.
    EXPECT_EQ(std::string::npos, st.strErr.find(strBad)) << st.strErr;
    st = RunTplay({"info", "--key-file", (m_dir / "none.txt").string(), pathFile.string()});
    EXPECT_EQ(1, st.nStatus);
    EXPECT_NE(std::string::npos, st.strErr.find("the key file cannot be read")) << st.strErr;
    // Encryption is for native output; an encrypted file is not decrypted
    // into another container.
    st = RunTplay({"convert", "--key", kKeyHex, m_pathSource.string(), (m_dir / "out.mp4").string()});
    EXPECT_EQ(2, st.nStatus);
    EXPECT_FALSE(fs::exists(m_dir / "out.mp4"));
    st = RunTplay({"convert", pathFile.string(), (m_dir / "back.mp4").string()});
    EXPECT_NE(0, st.nStatus);
    EXPECT_NE(std::string::npos, st.strErr.find("is encrypted")) << st.strErr;
    EXPECT_FALSE(fs::exists(m_dir / "back.mp4"));
}

}  // namespace
