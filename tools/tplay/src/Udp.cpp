// udp:// addresses: parsed here by hand, the same on every platform, so
// that what is accepted does not depend on the C library's address parser.
#include "Udp.h"

#include <cctype>
#include <cstdio>

namespace tplay {

namespace {

// An empty text, a sign or a space fails here, so with a length check beside it std::stoi can
// neither throw nor skip anything.
bool AllDigits(const std::string& str)
{
    if (str.empty()) {
        return false;
    }
    for (char c : str) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Dotted decimal, four fields of 0 to 255. A field with a leading zero is
// refused: other parsers read it as octal, so its meaning is not certain.
bool ParseIpv4(const std::string& strHost, std::uint8_t (&byIp)[4])
{
    std::size_t nAt = 0;
    for (int i = 0; i < 4; ++i) {
        // The last field runs to the end of the text, so in 1.2.3.4.5 it is 4.5 and fails the
        // digit check.
        const std::size_t nEnd = i < 3 ? strHost.find('.', nAt) : strHost.size();
        if (nEnd == std::string::npos) {
            return false;
        }
        const std::string strField = strHost.substr(nAt, nEnd - nAt);
        if (!AllDigits(strField) || strField.size() > 3 || (strField.size() > 1 && strField[0] == '0')) {
            return false;
        }
        const int nValue = std::stoi(strField);
        if (nValue > 255) {
            return false;
        }
        byIp[i] = static_cast<std::uint8_t>(nValue);
        nAt = nEnd + 1;
    }
    return true;
}

std::string Lower(std::string str)
{
    for (char& c : str) {
        // std::tolower is undefined for most negative values, which a plain char can hold for
        // bytes above 127, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return str;
}

}  // namespace

std::string AddressText(const SUdpAddress& stAddr)
{
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%u.%u.%u.%u:%u", stAddr.byIp[0], stAddr.byIp[1], stAddr.byIp[2],
                  stAddr.byIp[3], stAddr.uPort);
    return szText;
}

bool SameAddress(const SUdpAddress& a, const SUdpAddress& b)
{
    return a.uPort == b.uPort && a.byIp[0] == b.byIp[0] && a.byIp[1] == b.byIp[1] && a.byIp[2] == b.byIp[2] &&
           a.byIp[3] == b.byIp[3];
}

bool IsMulticast(const SUdpAddress& stAddr)
{
    return stAddr.byIp[0] >= 224 && stAddr.byIp[0] <= 239;
}

// stAddr is set only on success and strWhy only on failure, so the caller's address survives a
// refused text.
bool ParseUdpUrl(const std::string& strUrl, SUdpAddress& stAddr, std::string& strWhy)
{
    static const std::string kScheme = "udp://";
    if (Lower(strUrl.substr(0, kScheme.size())) != kScheme) {
        strWhy = "not a udp:// address (udp://HOST:PORT, HOST an IPv4 address or localhost)";
        return false;
    }
    // The match above proves the text is at least as long as the scheme, so this substr cannot
    // throw.
    const std::string strRest = strUrl.substr(kScheme.size());
    if (!strRest.empty() && strRest[0] == '[') {
        strWhy = "IPv6 addresses are not supported: give an IPv4 address or localhost";
        return false;
    }
    const std::size_t nColon = strRest.rfind(':');
    if (nColon == std::string::npos) {
        strWhy = "the port is missing (udp://HOST:PORT)";
        return false;
    }
    const std::string strHost = strRest.substr(0, nColon);
    const std::string strPort = strRest.substr(nColon + 1);
    if (strHost.empty()) {
        strWhy = "the host is missing (udp://HOST:PORT)";
        return false;
    }
    // The digit and length checks come first so that std::stoi gets at most 99999; a port such as
    // 0080 passes as 80.
    if (!AllDigits(strPort) || strPort.size() > 5 || std::stoi(strPort) < 1 || std::stoi(strPort) > 65535) {
        strWhy = "the port must be a number from 1 to 65535";
        return false;
    }
    SUdpAddress stResult;
    stResult.uPort = static_cast<std::uint16_t>(std::stoi(strPort));
    if (Lower(strHost) == "localhost") {
        stResult.byIp[0] = 127;
        stResult.byIp[3] = 1;
    } else if (!ParseIpv4(strHost, stResult.byIp)) {
        strWhy = strHost.find_first_not_of("0123456789.") == std::string::npos
                     ? "\"" + strHost + "\" is not an IPv4 address (four numbers 0 to 255, no leading zeros)"
                     : "host names are not resolved: give an IPv4 address or localhost instead of \"" + strHost + "\"";
        return false;
    }
    stAddr = stResult;
    return true;
}

}  // namespace tplay
