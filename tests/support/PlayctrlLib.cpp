/*
 * Both ways of naming the library, by stage or by file, come down to one path for the CDynLib
 * base.
 */
#include "PlayctrlLib.h"

#include "Stage.h"

namespace tolmtest {

CPlayctrlLib::CPlayctrlLib(const std::string& strVariant) : CDynLib(LibraryPath(strVariant)) {}

CPlayctrlLib::CPlayctrlLib(SFile, const std::filesystem::path& pathFile) : CDynLib(pathFile) {}

CPlayctrlLib CPlayctrlLib::FromFile(const std::filesystem::path& pathFile)
{
    return CPlayctrlLib(SFile{}, pathFile);
}

}  // namespace tolmtest
