#include "Logger.h"

#include <exception>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "LogConfig.h"
#include "qlog/QLog.h"

namespace qlog {

namespace {

// Trivially destructible, so it can still be read after the logger is gone.
std::atomic<bool> g_bLoggerGone{false};

spdlog::level::level_enum ToSpdlogLevel(int nLevel)
{
    if (nLevel >= QLOG_OFF) {
        return spdlog::level::off;
    }
    switch (nLevel) {
    case QLOG_DEBUG:
        return spdlog::level::debug;
    case QLOG_INFO:
        return spdlog::level::info;
    case QLOG_WARN:
        return spdlog::level::warn;
    case QLOG_ERROR:
        return spdlog::level::err;
    case QLOG_CRITICAL:
        return spdlog::level::critical;
    default:
        return spdlog::level::trace;
    }
}

// Message levels outside 1..6 clamp to the nearest one.
spdlog::level::level_enum MessageLevel(int nLevel)
{
    return ToSpdlogLevel(nLevel > QLOG_CRITICAL ? QLOG_CRITICAL : nLevel);
}

}  // namespace

CLogger* CLogger::Get()
{
    if (g_bLoggerGone.load(std::memory_order_acquire)) {
        return nullptr;
    }
    static CLogger s_logger;
    return &s_logger;
}

CLogger::CLogger()
    : m_spSinks(std::make_shared<spdlog::sinks::dist_sink_mt>()),
      m_spLogger(std::make_shared<spdlog::logger>("qlog", m_spSinks))
{
    // Every line is flushed so that a reader, or the file after a crash, has it at once.
    m_spLogger->flush_on(spdlog::level::trace);
}

CLogger::~CLogger()
{
    g_bLoggerGone.store(true, std::memory_order_release);
}

void CLogger::Apply(const CLogConfig& config)
{
    std::lock_guard<std::mutex> lock(m_mtxConfig);
    ApplyLocked(config);
}

bool CLogger::IsEnabled(int nLevel)
{
    EnsureConfigured();
    return m_spLogger->should_log(MessageLevel(nLevel));
}

void CLogger::Write(int nLevel, const std::string& strMessage)
{
    EnsureConfigured();
    // The text is passed as it is, never as a format: braces in it stay braces.
    m_spLogger->log(MessageLevel(nLevel), spdlog::string_view_t(strMessage.data(), strMessage.size()));
}

void CLogger::EnsureConfigured()
{
    if (m_bConfigured.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mtxConfig);
    if (m_bConfigured.load(std::memory_order_relaxed)) {
        return;
    }
    CLogConfig config;
    config.Load(nullptr);
    ApplyLocked(config);
}

void CLogger::ApplyLocked(const CLogConfig& config)
{
    std::vector<std::string> vecNotes = config.m_vecProblems;
    std::vector<spdlog::sink_ptr> vecSinks;
    if (config.m_bConsole) {
        vecSinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    }
    if (!config.m_strFile.empty()) {
        // The new file is opened before the old one is let go, so no line is lost in between.
        try {
            vecSinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                config.m_strFile, config.m_nMaxSize, config.m_nMaxFiles));
        } catch (const std::exception& e) {
            vecNotes.push_back(std::string("log file not used: ") + e.what());
        } catch (...) {
            vecNotes.push_back("log file not used: " + config.m_strFile);
        }
    }
    for (const spdlog::sink_ptr& spSink : vecSinks) {
        spSink->set_pattern(config.m_strPattern);
    }

    m_spLogger->set_level(ToSpdlogLevel(config.m_nLevel));
    m_spSinks->set_sinks(std::move(vecSinks));
    m_bConfigured.store(true, std::memory_order_release);

    for (const std::string& strNote : vecNotes) {
        const std::string strLine = "qlog: " + strNote;
        m_spLogger->log(spdlog::level::warn, spdlog::string_view_t(strLine.data(), strLine.size()));
    }
}

}  // namespace qlog
