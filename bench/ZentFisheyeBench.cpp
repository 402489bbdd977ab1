// The plugin's fisheye correction against the same libavfilter graph run
// bare, as ffmpeg -vf runs it, on the same decoded frames with the same
// filter threads:
//   Plugin  CImageProcessor::Process, the call the presentation thread makes
//           for each picture shown (the settings read, the graph kept, the
//           picture wrapped)
//   Bare    buffer -> the graph text -> buffersink, built once, fed each frame
// Each benchmark counts the pictures it got and fails on a missing one.
// items_per_second: corrected pictures per second of one thread feeding.
//
// usage: zent_fisheye_bench FILE [google benchmark flags]
//   LAYOUT=1..3 (ZPP_FEC_LAYOUT_*, 1 at first)   bench/zent_fisheye.sh makes FILE
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filter/GraphText.h"
#include "filter/ImageProcessor.h"

namespace {

// Owns the decoded pictures: Decode fills it before a benchmark runs and main frees it after the
// last one. Both benchmarks index it modulo its size, so it must not be empty.
std::vector<AVFrame*> g_vecFrames;
// Read by both benchmarks, so that they correct with the same layout; main sets it from LAYOUT
// before either runs.
int g_nLayout = ZPP_FEC_LAYOUT_PANORAMA_360;

// Decodes the whole file into memory, which keeps reading and decoding out of the timed loops. A
// file that opens but gives no picture counts as a failure.
bool Decode(const char* pszPath)
{
    AVFormatContext* pFmt = nullptr;
    if (avformat_open_input(&pFmt, pszPath, nullptr, nullptr) < 0 || avformat_find_stream_info(pFmt, nullptr) < 0) {
        return false;
    }
    const int nStream = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (nStream < 0) {
        return false;
    }
    const AVCodec* pCodec = avcodec_find_decoder(pFmt->streams[nStream]->codecpar->codec_id);
    AVCodecContext* pCtx = avcodec_alloc_context3(pCodec);
    avcodec_parameters_to_context(pCtx, pFmt->streams[nStream]->codecpar);
    if (avcodec_open2(pCtx, pCodec, nullptr) < 0) {
        return false;
    }
    AVPacket* pPkt = av_packet_alloc();
    // Each turn needs a new AVFrame, because g_vecFrames keeps the filled one. A negative result,
    // whether the decoder wants more input or has ended, stops the loop and frees the frame left
    // empty.
    auto fnDrain = [&] {
        for (;;) {
            AVFrame* pFrame = av_frame_alloc();
            if (avcodec_receive_frame(pCtx, pFrame) < 0) {
                av_frame_free(&pFrame);
                return;
            }
            g_vecFrames.push_back(pFrame);
        }
    };
    while (av_read_frame(pFmt, pPkt) >= 0) {
        if (pPkt->stream_index == nStream) {
            // Draining after every packet leaves the decoder ready to accept the next one.
            avcodec_send_packet(pCtx, pPkt);
            fnDrain();
        }
        av_packet_unref(pPkt);
    }
    // The null packet starts draining: pictures still held back for reordering or by frame threads
    // come out now.
    avcodec_send_packet(pCtx, nullptr);
    fnDrain();
    av_packet_free(&pPkt);
    avcodec_free_context(&pCtx);
    avformat_close_input(&pFmt);
    return !g_vecFrames.empty();
}

zpp::PicturePtr PictureOf(AVFrame* pFrame, std::uint32_t nNum)
{
    auto pic = std::make_shared<zpp::SPicture>();
    // The clone takes its own reference to the same pixel buffers, so no pixels are copied and
    // g_vecFrames keeps its frame.
    pic->pFrame = av_frame_clone(pFrame);
    pic->nFrameNum = nNum;
    return pic;
}

void Plugin(benchmark::State& state)
{
    zpp::CImageProcessor proc(1);
    proc.FecSetLayout(g_nLayout);
    proc.FecEnable(true);
    std::vector<zpp::PicturePtr> vecPics;
    for (std::size_t i = 0; i < g_vecFrames.size(); ++i) {
        vecPics.push_back(PictureOf(g_vecFrames[i], static_cast<std::uint32_t>(i)));
    }
    std::size_t n = 0;
    std::int64_t nDone = 0;
    for (auto _ : state) {
        // With 3 pictures the indices run 0, 1, 2, 0, 1, so the frame numbers start again from 0
        // at each wrap.
        zpp::PicturePtr out = proc.Process(vecPics[n++ % vecPics.size()]);
        // An output without pDecoded counts as uncorrected. Leaving the loop early is allowed only
        // after SkipWithError.
        if (!out->pDecoded) {
            state.SkipWithError("a picture was not corrected");
            break;
        }
        benchmark::DoNotOptimize(out->pFrame->data[0][0]);
        ++nDone;
    }
    state.SetItemsProcessed(nDone);
}

void Bare(benchmark::State& state)
{
    const AVFrame* pFirst = g_vecFrames.front();
    zpp::SMainSetting st;
    st.bFec = true;
    st.nLayout = g_nLayout;
    const std::string strGraph = zpp::MainGraph(st, zpp::SLensSetting{}, pFirst->width, pFirst->height);
    AVFilterGraph* pGraph = avfilter_graph_alloc();
    AVFilterContext* pSrc = nullptr;
    AVFilterContext* pSink = nullptr;
    char szArgs[160];
    // A 1920x1080 yuv420p frame gives
    // "video_size=1920x1080:pix_fmt=0:time_base=1/25:pixel_aspect=1/1". The buffer source needs
    // size, format and time base before it can be initialised.
    std::snprintf(szArgs, sizeof(szArgs), "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", pFirst->width,
                  pFirst->height, pFirst->format);
    AVFilterInOut* pOut = avfilter_inout_alloc();
    AVFilterInOut* pIn = avfilter_inout_alloc();
    bool bOk =
        avfilter_graph_create_filter(&pSrc, avfilter_get_by_name("buffer"), "in", szArgs, nullptr, pGraph) >= 0 &&
        avfilter_graph_create_filter(&pSink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, pGraph) >= 0;
    if (bOk) {
        // The labels are seen from the graph text: the source's output feeds its input "in", and
        // its output "out" feeds the sink. The names are av_strdup copies because
        // avfilter_inout_free frees them.
        pOut->name = av_strdup("in");
        pOut->filter_ctx = pSrc;
        pIn->name = av_strdup("out");
        pIn->filter_ctx = pSink;
        bOk = avfilter_graph_parse_ptr(pGraph, strGraph.c_str(), &pIn, &pOut, nullptr) >= 0 &&
              avfilter_graph_config(pGraph, nullptr) >= 0;
    }
    // The parser leaves in both pointers whatever it did not link, possibly null, so they are
    // freed on success and failure alike.
    avfilter_inout_free(&pIn);
    avfilter_inout_free(&pOut);
    if (!bOk) {
        state.SkipWithError(("cannot build " + strGraph).c_str());
        avfilter_graph_free(&pGraph);
        return;
    }
    AVFrame* pResult = av_frame_alloc();
    std::size_t n = 0;
    std::int64_t nDone = 0;
    for (auto _ : state) {
        // KEEP_REF leaves the cached frame intact for the next pass; without it the source would
        // take over its buffers. Each frame fed must yield one picture at once, as a sink asking
        // for more input also ends the run.
        if (av_buffersrc_add_frame_flags(pSrc, g_vecFrames[n++ % g_vecFrames.size()], AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
            av_buffersink_get_frame(pSink, pResult) < 0) {
            state.SkipWithError("a picture was not corrected");
            break;
        }
        benchmark::DoNotOptimize(pResult->data[0][0]);
        av_frame_unref(pResult);
        ++nDone;
    }
    state.SetItemsProcessed(nDone);
    av_frame_free(&pResult);
    avfilter_graph_free(&pGraph);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !Decode(argv[1])) {
        std::fprintf(stderr, "usage: %s FILE [benchmark flags]: a video file libavformat opens\n", argv[0]);
        return 1;
    }
    if (const char* psz = std::getenv("LAYOUT")) {
        g_nLayout = std::atoi(psz);
    }
    // Wall time is used because filter threads work outside the feeding thread, whose CPU time
    // alone would miss them.
    benchmark::RegisterBenchmark("Plugin", Plugin)->UseRealTime();
    benchmark::RegisterBenchmark("Bare", Bare)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (AVFrame*& p : g_vecFrames) {
        av_frame_free(&p);
    }
    return 0;
}
