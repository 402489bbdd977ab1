// CProbeAnswer: what probing a file found (its container format and the
// parameters of its streams), kept so that the demuxers opened on the same
// file later (playing, the index) need not probe and analyse it again.
#ifndef ZPP_PROBE_ANSWER_H
#define ZPP_PROBE_ANSWER_H

#include <vector>

struct AVCodecParameters;
struct AVFormatContext;
struct AVInputFormat;

namespace zpp {

class CProbeAnswer {
public:
    // From a context avformat_find_stream_info has analysed.
    explicit CProbeAnswer(const AVFormatContext* pFmt);
    ~CProbeAnswer();
    CProbeAnswer(const CProbeAnswer&) = delete;
    CProbeAnswer& operator=(const CProbeAnswer&) = delete;

    const AVInputFormat* Format() const { return m_pFormat; }
    // Gives a context just opened on the same file (avformat_open_input with
    // Format()) the analysed parameters. False when it cannot stand in for
    // the analysis: a format that finds its streams only by reading
    // packets, or streams other than the probe saw; analyse it then.
    bool Apply(AVFormatContext* pFmt) const;

private:
    struct SStream {
        AVCodecParameters* pPar = nullptr;
        int nAvgNum = 0, nAvgDen = 0;
        int nRealNum = 0, nRealDen = 0;
    };
    const AVInputFormat* m_pFormat = nullptr;
    bool m_bComplete = false;
    std::vector<SStream> m_vecStreams;
};

}  // namespace zpp

#endif
