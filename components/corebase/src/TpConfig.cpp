/*
 * Applies the loaded settings whatever Load returned, because after a fault the object still holds
 * defaults and the accepted lines.
 */
#include "qlog/QLog.h"

#include "LogConfig.h"
#include "Logger.h"

namespace qlog {

int CTpConfig::ReadConfigFile(const char* pszPath)
{
    try {
        CLogConfig config;
        const int nResult = config.Load(pszPath);
        CLogger* pLogger = CLogger::Get();
        if (pLogger != nullptr) {
            pLogger->Apply(config);
        }
        return nResult;
    } catch (...) {
        return -1;
    }
}

}  // namespace qlog
