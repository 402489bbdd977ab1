/*
 * Supports the commands with library start and stop, error lines on standard error, and
 * conversions of times and paths. A CLibrary must outlive the handles a command opens, since its
 * destructor shuts the library down. Error lines with a code take it from LastError, which is to
 * be read once, right after the failing call. Paths go through Utf8Path, so that names outside
 * ASCII work on each platform.
 */
#include "Common.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <filesystem>

#include "tolm_playctrl.h"
#include "tolm_playctrl_errors.h"

namespace tplay {

CLibrary::CLibrary()
{
    m_bOk = TPLAY_Init() == 0;
    if (!m_bOk) {
        PrintError("tolm_playctrl", "the library did not start", LastError());
    }
}

CLibrary::~CLibrary()
{
    // Fini is paired with a successful Init; after a failed start there is nothing to end.
    if (m_bOk) {
        TPLAY_Fini();
    }
}

void PrintError(const std::string& strFile, const std::string& strWhat, std::uint32_t uCode)
{
    std::fprintf(stderr, "tplay: %s: %s: %s (%s)\n", strFile.c_str(), strWhat.c_str(), TPLAY_ErrorName(uCode),
                 TPLAY_ErrorText(uCode));
}

void PrintError(const std::string& strFile, const std::string& strWhat)
{
    std::fprintf(stderr, "tplay: %s: %s\n", strFile.c_str(), strWhat.c_str());
}

std::uint32_t LastError()
{
    return TPLAY_GetLastError();
}

// Each further field multiplies the total so far by 60: "1:30" gives 1, then 1 * 60 + 30 = 90
// seconds, stored as 90000. nMs is left untouched on failure.
bool ParseTime(const std::string& strText, std::uint64_t& nMs)
{
    // Up to three fields separated by ':'; the last may have a fraction.
    double dTotal = 0.0;
    int nFields = 0;
    std::stringstream in(strText);
    std::string strField;
    while (std::getline(in, strField, ':')) {
        if (strField.empty() || ++nFields > 3) {
            return false;
        }
        std::size_t nUsed = 0;
        double d = 0.0;
        try {
            d = std::stod(strField, &nUsed);
        } catch (const std::exception&) {
            return false;
        }
        // stod stops at the first character it cannot use, so comparing nUsed with the length
        // refuses text such as "5s".
        if (nUsed != strField.size() || d < 0.0) {
            return false;
        }
        dTotal = dTotal * 60.0 + d;
    }
    if (nFields == 0 || dTotal > 1e9) {
        return false;
    }
    // Non-negative and bounded (above): adding a half rounds to the nearest.
    nMs = static_cast<std::uint64_t>(dTotal * 1000.0 + 0.5);  // NOLINT(bugprone-incorrect-roundings)
    return true;
}

// Hours are not wrapped at 24 and may take more than two digits. 3723250 gives "01:02:03.250".
std::string FormatTime(std::uint64_t nMs)
{
    char szText[32];
    std::snprintf(szText, sizeof(szText), "%02llu:%02llu:%02llu.%03llu", static_cast<unsigned long long>(nMs / 3600000),
                  static_cast<unsigned long long>(nMs / 60000 % 60), static_cast<unsigned long long>(nMs / 1000 % 60),
                  static_cast<unsigned long long>(nMs % 1000));
    return szText;
}

std::string AbsolutePath(const std::string& strPath)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(Utf8Path(strPath), ec);
    // If the path cannot be resolved the text comes back as given, and opening it later reports
    // the problem.
    return ec ? strPath : Utf8Text(path.lexically_normal());
}

bool ReadFile(const std::string& strPath, std::string& strData)
{
    std::ifstream in(Utf8Path(strPath), std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    strData = out.str();
    // An empty file counts as read: inserting nothing sets a failure on out, not on in.
    return !in.bad();
}

}  // namespace tplay
