/*
 * Runs pictures through a libavfilter graph that is built lazily from the first picture's size and
 * format. Feed compares each picture with the size and format last built for, calls Build on a
 * change, then pushes the picture into the buffer source and pulls one result from the sink.
 * Commands are stored as well as sent, so that Build can replay them into the next graph.
 */
#include "filter/FilterGraph.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>

namespace zpp {

CFilterGraph::CFilterGraph(std::string strDescription) : m_strDescription(std::move(strDescription)) {}

CFilterGraph::~CFilterGraph()
{
    Free();
}

void CFilterGraph::Free()
{
    // Freeing the graph also frees its filter contexts, so the source and sink pointers must be
    // cleared with it.
    avfilter_graph_free(&m_pGraph);
    m_pSource = nullptr;
    m_pSink = nullptr;
}

bool CFilterGraph::Build(const AVFrame* pIn)
{
    Free();
    m_nWidth = pIn->width;
    m_nHeight = pIn->height;
    m_nFormat = pIn->format;
    // Set before the first step that can fail and cleared only on success, so every early return
    // leaves the mark that stops Feed from trying this size and format again.
    m_bFailed = true;
    m_pGraph = avfilter_graph_alloc();
    if (m_pGraph == nullptr) {
        return false;
    }
    // The filters' own slice threads; the picture comes from one thread.
    m_pGraph->nb_threads = 0;
    // An unknown aspect ratio (0) becomes 1, that is, square pixels.
    const int nSarNum = pIn->sample_aspect_ratio.num > 0 ? pIn->sample_aspect_ratio.num : 1;
    const int nSarDen = pIn->sample_aspect_ratio.den > 0 ? pIn->sample_aspect_ratio.den : 1;
    char szArgs[256];
    std::snprintf(szArgs, sizeof(szArgs), "video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d",
                  pIn->width, pIn->height, pIn->format, nSarNum, nSarDen);
    if (avfilter_graph_create_filter(&m_pSource, avfilter_get_by_name("buffer"), "in", szArgs, nullptr, m_pGraph) < 0 ||
        avfilter_graph_create_filter(&m_pSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, m_pGraph) <
            0) {
        Free();
        return false;
    }
    AVFilterInOut* pOutputs = avfilter_inout_alloc();
    AVFilterInOut* pInputs = avfilter_inout_alloc();
    bool bOk = pOutputs != nullptr && pInputs != nullptr;
    if (bOk) {
        // The names are seen from the description's side: the source's open output feeds the
        // text's unlabelled input "in", and the sink's input takes its "out".
        pOutputs->name = av_strdup("in");
        pOutputs->filter_ctx = m_pSource;
        pOutputs->pad_idx = 0;
        pOutputs->next = nullptr;
        pInputs->name = av_strdup("out");
        pInputs->filter_ctx = m_pSink;
        pInputs->pad_idx = 0;
        pInputs->next = nullptr;
        bOk = avfilter_graph_parse_ptr(m_pGraph, m_strDescription.c_str(), &pInputs, &pOutputs, nullptr) >= 0 &&
              avfilter_graph_config(m_pGraph, nullptr) >= 0;
    }
    avfilter_inout_free(&pInputs);
    avfilter_inout_free(&pOutputs);
    if (!bOk) {
        Free();
        return false;
    }
    m_bFailed = false;
    // The description holds the starting values only; without the replay a rebuilt graph would
    // fall back to them.
    for (const auto& cmd : m_mapCommands) {
        avfilter_graph_send_command(m_pGraph, cmd.first.first.c_str(), cmd.first.second.c_str(), cmd.second.c_str(),
                                    nullptr, 0, 0);
    }
    return true;
}

AVFrame* CFilterGraph::Feed(const AVFrame* pIn)
{
    if (pIn == nullptr) {
        return nullptr;
    }
    const bool bSame = pIn->width == m_nWidth && pIn->height == m_nHeight && pIn->format == m_nFormat;
    if (!bSame || (m_pGraph == nullptr && !m_bFailed)) {
        if (!Build(pIn)) {
            return nullptr;
        }
    }
    if (m_pGraph == nullptr) {
        return nullptr;
    }
    // A new reference to the same picture data; the pixels are not copied.
    AVFrame* pRef = av_frame_clone(pIn);
    if (pRef == nullptr) {
        return nullptr;
    }
    // With KEEP_REF the source takes its own reference, so pRef is freed here whether or not the
    // call succeeded.
    const int nRc = av_buffersrc_add_frame_flags(m_pSource, pRef, AV_BUFFERSRC_FLAG_KEEP_REF);
    av_frame_free(&pRef);
    if (nRc < 0) {
        return nullptr;
    }
    AVFrame* pOut = av_frame_alloc();
    if (pOut == nullptr) {
        return nullptr;
    }
    // Also negative when the filters hold the picture back and want more input first.
    if (av_buffersink_get_frame(m_pSink, pOut) < 0) {
        av_frame_free(&pOut);
        return nullptr;
    }
    return pOut;
}

bool CFilterGraph::Command(const std::string& strTarget, const std::string& strCommand, const std::string& strArg)
{
    // One value is kept for each target and command; a later one replaces it. Without a graph that
    // is enough, as Build sends it.
    m_mapCommands[{strTarget, strCommand}] = strArg;
    if (m_pGraph == nullptr) {
        return true;
    }
    return avfilter_graph_send_command(m_pGraph, strTarget.c_str(), strCommand.c_str(), strArg.c_str(), nullptr, 0,
                                       0) >= 0;
}

}  // namespace zpp
