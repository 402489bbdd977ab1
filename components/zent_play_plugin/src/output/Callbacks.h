// CCallbacks: the application's callbacks registered with one port. Setters
// run on application threads, the port's threads call; a function and its
// user pointer are always read together.
#ifndef ZPP_CALLBACKS_H
#define ZPP_CALLBACKS_H

#include <mutex>

#include "PlayPluginApi.h"
#include "zent_play_plugin.h"

namespace zpp {

// Callbacks handed through by the library unchanged; the plugin gives them
// these forms (documented in zent_play_plugin.h).
typedef void (*ZPP_PICTURE_CB)(int nPort, void* pBuf, int nSize, void* pFrameInfo, void* pUser);
typedef void (*ZPP_RUNTIME_CB)(int nPort, ZPP_RUNTIME_INFO* pInfo, void* pUser);

enum class ECallback {
    DecodeData,    // every decoded picture and sound block
    DecodeDataEx,  // every decoded picture
    DisplayYuv,    // each picture when shown
    Display,       // each picture when shown
    Draw,          // after each picture is shown
    FileEnd,
    EncChange,
    RunTime,
    RenderNode,    // each picture when shown (application-drawn windows)
    Count
};

class CCallbacks {
public:
    struct SSlot {
        void* pFn = nullptr;
        void* pUser = nullptr;
    };

    void Set(ECallback enKind, void* pFn, void* pUser)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrSlots[static_cast<int>(enKind)] = SSlot{pFn, pUser};
    }
    SSlot Get(ECallback enKind) const
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_arrSlots[static_cast<int>(enKind)];
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        for (auto& slot : m_arrSlots) {
            slot = SSlot{};
        }
    }

    // Calls a picture-shaped callback (decode data, display) when set.
    void Picture(ECallback enKind, int nPort, const void* pBuf, int nSize, const ZPP_FRAME_INFO& stInfo) const
    {
        SSlot slot = Get(enKind);
        if (slot.pFn != nullptr) {
            reinterpret_cast<ZPP_PICTURE_CB>(slot.pFn)(nPort, const_cast<void*>(pBuf), nSize,
                                                       const_cast<ZPP_FRAME_INFO*>(&stInfo), slot.pUser);
        }
    }
    void Draw(int nPort, void* hDc) const
    {
        SSlot slot = Get(ECallback::Draw);
        if (slot.pFn != nullptr) {
            reinterpret_cast<PLAY_DRAW_CB>(slot.pFn)(nPort, hDc, slot.pUser);
        }
    }
    void Notify(ECallback enKind, int nPort) const  // file end, encoding change
    {
        SSlot slot = Get(enKind);
        if (slot.pFn != nullptr) {
            reinterpret_cast<PLAY_FILE_END_CB>(slot.pFn)(nPort, slot.pUser);
        }
    }
    void RunTime(int nPort, ZPP_RUNTIME_INFO& stInfo) const
    {
        SSlot slot = Get(ECallback::RunTime);
        if (slot.pFn != nullptr) {
            reinterpret_cast<ZPP_RUNTIME_CB>(slot.pFn)(nPort, &stInfo, slot.pUser);
        }
    }
    bool Has(ECallback enKind) const { return Get(enKind).pFn != nullptr; }

private:
    mutable std::mutex m_mtx;
    SSlot m_arrSlots[static_cast<int>(ECallback::Count)];
};

}  // namespace zpp

#endif
