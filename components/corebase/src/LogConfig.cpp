/*
 * Turns 'key = value' text into logging settings. Load resets the object, picks a path, reads the
 * whole file and hands the text to Parse, which passes the value of each known key to ApplyValue.
 * The parsing helpers write their output only on success, so a refused value leaves the default or
 * an earlier line's setting in place. Faults are gathered as text instead of logged, because the
 * logger is set up from this object only after Load returns.
 */
#include "LogConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace qlog {

namespace {

const char* const kConfigEnvVar = "TOLM_PLAYCTRL_LOG_CONFIG";
const char* const kConfigFileName = "tolm_playctrl_log.conf";

// rotating_file_sink refuses more rotated files than this.
const std::size_t kMaxRotatedFiles = 200000;

// '\r' is included because Parse splits at '\n' only; lines ending in "\r\n" would otherwise keep
// it in their values.
const char* const kBlanks = " \t\r\n\f\v";

std::string Trim(const std::string& str)
{
    const std::size_t nBegin = str.find_first_not_of(kBlanks);
    // Nothing but blanks: substr would throw if given npos as its start.
    if (nBegin == std::string::npos) {
        return std::string();
    }
    const std::size_t nEnd = str.find_last_not_of(kBlanks);
    return str.substr(nBegin, nEnd - nBegin + 1);
}

// ASCII only: keys and keywords are ASCII, other bytes of UTF-8 stay as they are.
std::string ToLower(std::string str)
{
    for (char& c : str) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return str;
}

// Accepts names in any letter case or a single digit 1 to 6. "7" is refused although QLOG_OFF is
// 7; only the word "off" selects it.
bool ParseLevel(const std::string& strValue, int& nLevel)
{
    static const struct {
        const char* pszName;
        int nLevel;
    } s_levels[] = {
        {"trace", 1},      {"debug", 2}, {"info", 3}, {"warn", 4}, {"warning", 4}, {"error", 5}, {"critical", 6},
        {"off", QLOG_OFF}, {"1", 1},     {"2", 2},    {"3", 3},    {"4", 4},       {"5", 5},     {"6", 6},
    };
    const std::string strLower = ToLower(strValue);
    for (const auto& level : s_levels) {
        if (strLower == level.pszName) {
            nLevel = level.nLevel;
            return true;
        }
    }
    return false;
}

// Plain decimal digits only, so that "-1" or "10k" is refused rather than
// read as something unintended.
bool ParseCount(const std::string& strValue, std::size_t nMin, std::size_t nMax, std::size_t& nOut)
{
    // Without this, empty text would skip the loop and read as 0, which max_files allows.
    if (strValue.empty()) {
        return false;
    }
    std::size_t nValue = 0;
    for (const char c : strValue) {
        if (c < '0' || c > '9') {
            return false;
        }
        const std::size_t nDigit = static_cast<std::size_t>(c - '0');
        // Tested before multiplying, since unsigned overflow wraps silently. With a 64-bit size_t,
        // 1844674407370955161 may still take the digit 5 (the maximum), but for 6 the limit drops
        // to 1844674407370955160 and the number is refused.
        if (nValue > (std::numeric_limits<std::size_t>::max() - nDigit) / 10) {
            return false;
        }
        nValue = nValue * 10 + nDigit;
    }
    if (nValue < nMin || nValue > nMax) {
        return false;
    }
    nOut = nValue;
    return true;
}

bool ParseBool(const std::string& strValue, bool& bOut)
{
    const std::string strLower = ToLower(strValue);
    if (strLower == "true") {
        bOut = true;
        return true;
    }
    if (strLower == "false") {
        bOut = false;
        return true;
    }
    return false;
}

bool ReadText(const std::filesystem::path& path, std::string& strText)
{
    std::error_code ec;
    // The error_code overload does not throw; a directory or a missing file gives false here.
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    char buf[4096];
    // The last read usually comes up short and fails, yet gcount still tells what arrived: 5000
    // bytes come as 4096, then 904 from a failed read.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        strText.append(buf, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets eofbit and failbit; only badbit means a real read error.
    return !in.bad();
}

}  // namespace

int CLogConfig::Load(const char* pszPath)
{
    *this = CLogConfig();

    std::string strPath;
    // True when the caller or the environment chose the path; a missing file is then a fault (-1),
    // not the quiet 1.
    bool bNamed = true;
    if (pszPath != nullptr) {
        strPath = pszPath;
    } else {
        const char* pszEnv = std::getenv(kConfigEnvVar);
        if (pszEnv != nullptr && *pszEnv != '\0') {
            strPath = pszEnv;
        } else {
            strPath = kConfigFileName;
            bNamed = false;
        }
    }

    // Paths are UTF-8 on every platform.
    const std::filesystem::path path = std::filesystem::u8path(strPath);
    if (!bNamed) {
        std::error_code ec;
        // Only a definite "not found" counts as no file; other status errors go on to ReadText and
        // are reported.
        if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found) {
            return 1;
        }
    }

    std::string strText;
    if (!ReadText(path, strText)) {
        m_vecProblems.push_back("cannot read configuration file '" + strPath + "', defaults apply");
        return -1;
    }
    return Parse(strText, strPath) ? 0 : -1;
}

bool CLogConfig::Parse(const std::string& strText, const std::string& strSource)
{
    bool bClean = true;
    std::size_t nPos = 0;
    // A byte order mark is what some editors put before UTF-8 text.
    if (strText.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        nPos = 3;
    }
    // nLine advances on skipped lines too, so reported numbers match an editor's. A last line
    // without '\n' sets nPos to size + 1, which ends the loop; text ending in '\n' yields one more
    // empty line, which is skipped.
    for (unsigned nLine = 1; nPos <= strText.size(); ++nLine) {
        std::size_t nEnd = strText.find('\n', nPos);
        if (nEnd == std::string::npos) {
            nEnd = strText.size();
        }
        const std::string strLine = Trim(strText.substr(nPos, nEnd - nPos));
        nPos = nEnd + 1;

        if (strLine.empty() || strLine[0] == '#') {
            continue;
        }
        const std::string strWhere = strSource + " line " + std::to_string(nLine) + ": ";
        const std::size_t nEq = strLine.find('=');
        // The line is already trimmed, so position 0 means there is no key before the '='.
        if (nEq == std::string::npos || nEq == 0) {
            m_vecProblems.push_back(strWhere + "not a 'key = value' line, ignored");
            bClean = false;
            continue;
        }
        const std::string strKey = ToLower(Trim(strLine.substr(0, nEq)));
        // Only the first '=' separates, so a value may contain more of them, and a '#' inside a
        // value stays part of it.
        const std::string strValue = Trim(strLine.substr(nEq + 1));
        static const char* const s_keys[] = {"level", "file", "max_size", "max_files", "console", "pattern"};
        bool bKnown = false;
        for (const char* pszKey : s_keys) {
            bKnown = bKnown || strKey == pszKey;
        }
        if (!bKnown) {
            m_vecProblems.push_back(strWhere + "unknown key '" + strKey + "', ignored");
            bClean = false;
        } else if (!ApplyValue(strKey, strValue)) {
            m_vecProblems.push_back(strWhere + "bad value '" + strValue + "' for " + strKey + ", ignored");
            bClean = false;
        }
    }
    return bClean;
}

// Expects a lower-case key from Parse's s_keys. Whatever matches no branch is taken as the
// pattern, so a key added to that list needs its own branch here.
bool CLogConfig::ApplyValue(const std::string& strKey, const std::string& strValue)
{
    if (strKey == "level") {
        return ParseLevel(strValue, m_nLevel);
    }
    if (strKey == "file") {
        m_strFile = strValue;  // empty: no log file
        return true;
    }
    if (strKey == "max_size") {
        return ParseCount(strValue, 1, std::numeric_limits<std::size_t>::max(), m_nMaxSize);
    }
    if (strKey == "max_files") {
        return ParseCount(strValue, 0, kMaxRotatedFiles, m_nMaxFiles);
    }
    if (strKey == "console") {
        return ParseBool(strValue, m_bConsole);
    }
    // pattern
    if (strValue.empty()) {
        return false;
    }
    m_strPattern = strValue;
    return true;
}

}  // namespace qlog
