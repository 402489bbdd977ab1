// The exports that take the call gate and hand their arguments to the
// controller's operation of the same name.
#include "CallGate.h"
#include "TolmPlayctrl.h"
#include "tolm_playctrl.h"

using gate::Gated;
using gate::KStatus;

extern "C" {

TPLAY_API int TPLAY_GetPlayHandle(const char* pszDecodeId)
{
    return Gated<KStatus>([&] { return GetPlayctrl().GetPlayHandle(pszDecodeId); });
}

TPLAY_API int TPLAY_FreePlayHandle(int iPlayHandle)
{
    return Gated<KStatus>([&] { return GetPlayctrl().FreePlayHandle(iPlayHandle); });
}

}  // extern "C"
