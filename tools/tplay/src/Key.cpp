/*
 * Finds the key given for the running command, decodes its hex digits and sets it on play handles.
 * The options store their text in one shared SKeySource, CommandKey turns it into a CKey on its
 * first call, and ApplyKey hands the result to the library. Parsing must therefore be over before
 * CommandKey is first called, as later changes to the source are not seen. Key text and bytes are
 * overwritten after use where this code holds them.
 */
#include "Key.h"

#include <cctype>
#include <cstdlib>

#include <CLI/CLI.hpp>

#include "Common.h"
#include "packparse/FrameCipher.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

// bLoaded tells that CommandKey has run and bOk how it ended; key may be used only when both are
// set. An empty key with bOk true means that none was given.
struct SKeySource {
    std::string strHex;
    std::string strFile;
    bool bLoaded = false;
    bool bOk = false;
    CKey key;
};

// One instance for the whole process, made on first use, so all commands that offer the key
// options fill the same source.
SKeySource& Source()
{
    static SKeySource s;
    return s;
}

// Overwrites the characters before clearing, since clear alone only sets the length and leaves
// them in memory.
void Wipe(std::string& str)
{
    if (!str.empty()) {
        packparse::WipeBytes(&str[0], str.size());
    }
    str.clear();
}

// Gives 0 to 15, or -1 for anything else: 'B' is lowered to 'b' and gives 1 + 10 = 11.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

CKey::~CKey()
{
    packparse::WipeBytes(m_arrKey.data(), m_arrKey.size());
}

// Lengths other than 32 bytes, zero included, give AES-128, so callers test Empty first as
// ApplyKey does.
int CKey::Cipher() const
{
    return m_nLen == 32 ? ZPP_CIPHER_AES256_CTR : ZPP_CIPHER_AES128_CTR;
}

// White space is trimmed at both ends, so a key file may end in a newline; inside the digits it
// makes the key invalid.
bool CKey::FromHex(const std::string& strHex)
{
    std::size_t nBegin = 0;
    std::size_t nEnd = strHex.size();
    while (nBegin < nEnd && std::isspace(static_cast<unsigned char>(strHex[nBegin]))) {
        ++nBegin;
    }
    while (nEnd > nBegin && std::isspace(static_cast<unsigned char>(strHex[nEnd - 1]))) {
        --nEnd;
    }
    const std::size_t nDigits = nEnd - nBegin;
    // Zero until all digits are decoded, so a failed call leaves the key empty.
    m_nLen = 0;
    if (nDigits != 32 && nDigits != 64) {
        return false;
    }
    for (std::size_t i = 0; i < nDigits / 2; ++i) {
        const int nHigh = HexDigit(strHex[nBegin + 2 * i]);
        const int nLow = HexDigit(strHex[nBegin + 2 * i + 1]);
        if (nHigh < 0 || nLow < 0) {
            packparse::WipeBytes(m_arrKey.data(), m_arrKey.size());
            return false;
        }
        // Two digits make one byte: "1f" gives 1 * 16 + 15 = 31.
        m_arrKey[i] = static_cast<std::uint8_t>(nHigh * 16 + nLow);
    }
    m_nLen = nDigits / 2;
    return true;
}

void AddKeyOptions(CLI::App* cmd)
{
    SKeySource& s = Source();
    auto* pHex = cmd->add_option("--key", s.strHex,
                                 "the key of an encrypted native file, 32 or 64 hex digits (visible to other "
                                 "users: prefer --key-file or TPLAY_KEY)");
    // Made absolute while the arguments are read: the library changes the
    // current directory when it starts.
    cmd->add_option_function<std::string>(
           "--key-file", [](const std::string& strPath) { Source().strFile = AbsolutePath(strPath); },
           "a file holding the key in hex digits")
        ->excludes(pHex);
}

// The key file comes first, then --key, then TPLAY_KEY. The outcome is kept: a second call neither
// reads the source again nor repeats the error line.
const CKey* CommandKey()
{
    SKeySource& s = Source();
    if (s.bLoaded) {
        return s.bOk ? &s.key : nullptr;
    }
    // Set before reading, so a failure sticks too: bOk is still false and later calls return null.
    s.bLoaded = true;
    std::string strHex;
    std::string strFrom;
    if (!s.strFile.empty()) {
        strFrom = s.strFile;
        if (!ReadFile(AbsolutePath(s.strFile), strHex)) {
            PrintError(s.strFile, "the key file cannot be read");
            return nullptr;
        }
    } else if (!s.strHex.empty()) {
        strFrom = "--key";
        strHex.swap(s.strHex);
    } else if (const char* pszEnv = std::getenv("TPLAY_KEY"); pszEnv != nullptr && *pszEnv != 0) {
        strFrom = "TPLAY_KEY";
        strHex = pszEnv;
    }
    Wipe(s.strHex);
    // No source named at all is no error: the empty key makes ApplyKey succeed without touching
    // the handle.
    if (strFrom.empty()) {
        s.bOk = true;
        return &s.key;
    }
    s.bOk = s.key.FromHex(strHex);
    Wipe(strHex);
    if (!s.bOk) {
        PrintError(strFrom, "the key must be 32 or 64 hexadecimal digits (AES-128 or AES-256)");
        return nullptr;
    }
    return &s.key;
}

bool ApplyKey(int iHandle, const std::string& strPath)
{
    const CKey* pKey = CommandKey();
    if (pKey == nullptr) {
        return false;
    }
    if (pKey->Empty()) {
        return true;
    }
    if (TPLAY_SetSecretKey(iHandle, pKey->Cipher(), const_cast<std::uint8_t*>(pKey->Data()), pKey->Size()) != 0) {
        PrintError(strPath, "the key was refused", LastError());
        return false;
    }
    return true;
}

}  // namespace tplay
