// The one spdlog logger behind qlog. It is configured on first use with the
// default configuration lookup, and reconfigured by CTpConfig::ReadConfigFile.
#ifndef COREBASE_LOGGER_H
#define COREBASE_LOGGER_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

#include "corebase/Noncopyable.h"

namespace qlog {

class CLogConfig;

class CLogger : private Base::CNoncopyable {
public:
    // The process-wide logger; null once it has been destroyed (static
    // destruction at exit or at unload), so late callers write nothing
    // instead of touching a dead object.
    static CLogger* Get();

    // Replaces level, pattern and outputs. Safe while other threads log: the
    // outputs are swapped under the distribution sink's lock.
    void Apply(const CLogConfig& config);

    bool IsEnabled(int nLevel);
    void Write(int nLevel, const std::string& strMessage);

private:
    CLogger();
    ~CLogger();

    void EnsureConfigured();
    void ApplyLocked(const CLogConfig& config);

    std::mutex m_mtxConfig;  // serialises configuration, not logging
    std::atomic<bool> m_bConfigured{false};
    std::shared_ptr<spdlog::sinks::dist_sink_mt> m_spSinks;
    std::shared_ptr<spdlog::logger> m_spLogger;
};

}  // namespace qlog

#endif
