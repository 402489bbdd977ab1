// CCallbacks: the application's callbacks registered with one port. Setters
// run on application threads, the port's threads call; a function and its
// user pointer are always read together.
#ifndef ZPP_CALLBACKS_H
#define ZPP_CALLBACKS_H

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "tolm_play_plugin.h"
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
    RenderNode,  // each picture when shown (application-drawn windows)
    IvsDraw,     // each picture when shown, with the metadata in force
    Addition,    // every metadata and private packet read (slot's nKind: which)
    Count
};

class CCallbacks {
public:
    struct SSlot {
        void* pFn = nullptr;
        void* pUser = nullptr;
        int nKind = 0;  // the registration's kind, where it has one
    };

    void Set(ECallback enKind, void* pFn, void* pUser, int nKind = 0)
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_arrSlots[static_cast<int>(enKind)] = SSlot{pFn, pUser, nKind};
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
    void IvsDraw(int nPort, const void* pData, std::size_t nLen, std::int64_t nPtsUs) const
    {
        SSlot slot = Get(ECallback::IvsDraw);
        if (slot.pFn != nullptr) {
            reinterpret_cast<PLAY_IVS_DRAW_CB>(
                slot.pFn)(nPort, const_cast<void*>(pData), reinterpret_cast<void*>(static_cast<std::intptr_t>(nLen)),
                          reinterpret_cast<void*>(static_cast<std::intptr_t>(nPtsUs)), slot.pUser);
        }
    }
    // nKind: ZPP_ADDITION_JSON or ZPP_ADDITION_PRIVATE.
    void Addition(int nPort, int nKind, const void* pData, int nLen, std::int64_t nPtsUs) const
    {
        SSlot slot = Get(ECallback::Addition);
        if (slot.pFn != nullptr && (slot.nKind == ZPP_ADDITION_ALL || slot.nKind == nKind)) {
            reinterpret_cast<ZPP_ADDITION_CB>(slot.pFn)(nPort, nKind, pData, nLen, nPtsUs, slot.pUser);
        }
    }
    bool Has(ECallback enKind) const { return Get(enKind).pFn != nullptr; }

private:
    mutable std::mutex m_mtx;
    SSlot m_arrSlots[static_cast<int>(ECallback::Count)];
};

}  // namespace zpp

#endif
