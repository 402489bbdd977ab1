// Log lines of the library. Each line is built with qlog::MakeStringFormat
// from an empty prefix, a code text and the message, and written with
// qlog::QLogFormatLog as " [<qualified function> line=<n>] <text>". Warn lines
// carry the failure's code as "0x%08x"; Debug and Info lines an empty code text.
#ifndef TOLM_EXTERNAL_LOG_H
#define TOLM_EXTERNAL_LOG_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "qlog/QLog.h"

namespace tolm {

// "int CTolmPlayctrl::GetPlayHandle(const char*)" -> "CTolmPlayctrl::GetPlayHandle".
std::string QualifiedFunctionName(const char* pszPrettyFunction);

struct CLogCodeText {
    explicit CLogCodeText(std::uint32_t uCode) { std::snprintf(m_szText, sizeof(m_szText), "0x%08x", uCode); }
    char m_szText[100];
};

}  // namespace tolm

#define TOLM_LOG_LINE(level, category, codeText, ...)                                                 \
    do {                                                                                              \
        if (qlog::IsLevelEnabled(level)) {                                                            \
            const std::string strTolmLogText_ = qlog::MakeStringFormat("", (codeText), __VA_ARGS__);  \
            qlog::QLogFormatLog((level), (category), " [%s line=%d] %s",                              \
                                ::tolm::QualifiedFunctionName(__PRETTY_FUNCTION__).c_str(), __LINE__, \
                                strTolmLogText_.c_str());                                             \
        }                                                                                             \
    } while (0)

#define TOLM_LOG_DEBUG(...) TOLM_LOG_LINE(qlog::QLOG_DEBUG, "TolmPlayCtrlDebug", "", __VA_ARGS__)
#define TOLM_LOG_INFO(...) TOLM_LOG_LINE(qlog::QLOG_INFO, "TolmPlayCtrlInfo", "", __VA_ARGS__)
#define TOLM_LOG_PLUGIN_INFO(...) TOLM_LOG_LINE(qlog::QLOG_INFO, "ZentPluginInfo", "", __VA_ARGS__)
#define TOLM_LOG_WARN(code, ...) \
    TOLM_LOG_LINE(qlog::QLOG_WARN, "TolmPlayCtrlWarn", ::tolm::CLogCodeText(code).m_szText, __VA_ARGS__)

#endif
