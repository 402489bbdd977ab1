// CImageProcessor: one port's image processing: the fisheye lens, the main
// picture's layout, enhancement and upscaling, and the port's virtual views
// (sub-ports). Settings come from application threads; the presentation
// thread hands each picture it shows to Process, which runs the filter
// graphs (built again only when a setting that shapes them changes) and
// feeds the views' windows and callbacks.
#ifndef ZPP_IMAGE_PROCESSOR_H
#define ZPP_IMAGE_PROCESSOR_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decode/Picture.h"
#include "filter/FilterGraph.h"
#include "filter/GraphText.h"

struct SwsContext;

namespace zpp {

class CVideoOut;
class CCallbacks;

class CImageProcessor {
public:
    explicit CImageProcessor(int nPort);
    ~CImageProcessor();
    CImageProcessor(const CImageProcessor&) = delete;
    CImageProcessor& operator=(const CImageProcessor&) = delete;

    // Fisheye. nSub 0 is the main picture.
    std::uint32_t FecEnable(bool bOn);
    std::uint32_t FecSetLayout(int nLayout);
    std::uint32_t FecSetParam(int nSub, const ZPP_FEC_PARAM* pParam);
    std::uint32_t FecGetParam(int nSub, ZPP_FEC_PARAM* pParam) const;
    std::uint32_t FecAddView(int* pSub, int nPlace, int nKind);
    std::uint32_t FecDelView(int nSub);
    std::uint32_t FecSetWindow(int nSub, void* hWnd);  // nSub > 0
    std::uint32_t FecSetViewParam(int nSub, int nType, float fValue);
    std::uint32_t FecGetViewParam(int nSub, int nType, float* pValue) const;
    std::uint32_t FecSetEffect(int nSub, int nType, float fValue);
    std::uint32_t FecSetCallback(int nSub, void* pFn, void* pUser);

    // Enhancement.
    std::uint32_t VieSetModule(int nModule, bool bOn);
    std::uint32_t VieGetModules(unsigned int* pModules) const;
    std::uint32_t VieSetPara(const ZPP_VIE_PARA* pPara);
    std::uint32_t VieGetPara(ZPP_VIE_PARA* pPara) const;
    std::uint32_t VieSetRegion(int nModule, const ZPP_RECT* pRect);

    // Upscaling.
    std::uint32_t SrSetConfig(int nType, const ZPP_SR_CONFIG* pConfig);
    std::uint32_t SrGetConfig(int nType, ZPP_SR_CONFIG* pConfig) const;
    std::uint32_t SrRotate(const int* pAngle);
    // An upscaled image of pic (a picture Process gave, or a decoded one).
    std::uint32_t SrCapture(const PicturePtr& pic, int nType, const ZPP_SR_CAPTURE* pCapture) const;

    // Presentation thread: the picture to show for pic (pic itself when
    // nothing is asked for); the views get theirs.
    PicturePtr Process(const PicturePtr& pic);
    // Removes every view; no view callback comes after it returns.
    void Close();

private:
    struct SView {
        int nId = 0;
        SViewSetting stSetting;  // under m_mtx
        void* pFn = nullptr;     // under m_mtx
        void* pUser = nullptr;
        std::shared_ptr<CVideoOut> pVideo;
        // Presentation thread only.
        std::unique_ptr<CFilterGraph> pGraph;
        std::string strShape;
        SViewSetting stSent;
        std::vector<std::uint8_t> vecPack;
        SwsContext* pSws = nullptr;
        ~SView();
    };
    std::shared_ptr<SView> FindView(int nSub) const;  // m_mtx held
    // Waits for a Process under way on another thread.
    void WaitRun();
    void RunView(SView& view, const PicturePtr& src, const SLensSetting& stLens, const SViewSetting& stSetting,
                 void* pFn, void* pUser);

    const int m_nPort;
    std::shared_ptr<CCallbacks> m_pNoCallbacks;

    mutable std::mutex m_mtx;
    SMainSetting m_stMain;
    SLensSetting m_stLens;
    std::vector<std::shared_ptr<SView>> m_vecViews;
    bool m_bClosed = false;

    std::mutex m_mtxRun;  // held by Process
    std::atomic<std::thread::id> m_idRun{};
    std::unique_ptr<CFilterGraph> m_pMainGraph;
};

}  // namespace zpp

#endif
