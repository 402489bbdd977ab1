// The key of encrypted native files: --key-file PATH (a file holding the
// key in hexadecimal), the TPLAY_KEY environment variable, or --key HEX (on
// the command line, where other users of the machine may see it). 32 hex
// digits are an AES-128 key, 64 an AES-256 one. The key is never printed:
// errors name only where it came from.
#ifndef TPLAY_KEY_H
#define TPLAY_KEY_H

#include <array>
#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace tplay {

class CKey {
public:
    CKey() = default;
    ~CKey();
    CKey(const CKey&) = delete;
    CKey& operator=(const CKey&) = delete;
    bool Empty() const { return m_nLen == 0; }
    int Cipher() const;  // ZPP_CIPHER_*
    const std::uint8_t* Data() const { return m_arrKey.data(); }
    int Size() const { return static_cast<int>(m_nLen); }
    // From hex digits (surrounding white space allowed); false when they are
    // not 32 or 64 of them.
    bool FromHex(const std::string& strHex);

private:
    std::array<std::uint8_t, 32> m_arrKey{};
    std::size_t m_nLen = 0;
};

// --key and --key-file on cmd, for the command being run.
void AddKeyOptions(CLI::App* cmd);
// The command's key (empty when none was given); null after printing why it
// could not be read.
const CKey* CommandKey();
// Sets the command's key on a play handle; false after printing the error.
bool ApplyKey(int iHandle, const std::string& strPath);

}  // namespace tplay

#endif
