/*
 * Takes a deep copy of the codec parameters and frame rates from an analysed context and later
 * writes them into another context opened on the same file. The copy owns its parameters, so the
 * probed context may be closed first. Apply compares before it changes anything, and a refusal
 * means the caller has to analyse the file itself.
 */
#include "demux/ProbeAnswer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zpp {

CProbeAnswer::CProbeAnswer(const AVFormatContext* pFmt) : m_pFormat(pFmt->iformat)
{
    // Formats without a header (program and transport streams, raw streams)
    // find streams as packets come: their analysis is not repeated by a copy.
    m_bComplete = (pFmt->ctx_flags & AVFMTCTX_NOHEADER) == 0;
    for (unsigned i = 0; i < pFmt->nb_streams && m_bComplete; ++i) {
        const AVStream* pStream = pFmt->streams[i];
        SStream st;
        st.pPar = avcodec_parameters_alloc();
        // After a failed copy the answer stays incomplete and Apply refuses it; the streams
        // already stored are still freed by the destructor.
        if (st.pPar == nullptr || avcodec_parameters_copy(st.pPar, pStream->codecpar) < 0) {
            avcodec_parameters_free(&st.pPar);
            m_bComplete = false;
            break;
        }
        st.nAvgNum = pStream->avg_frame_rate.num;
        st.nAvgDen = pStream->avg_frame_rate.den;
        st.nRealNum = pStream->r_frame_rate.num;
        st.nRealDen = pStream->r_frame_rate.den;
        m_vecStreams.push_back(st);
    }
}

CProbeAnswer::~CProbeAnswer()
{
    for (SStream& st : m_vecStreams) {
        avcodec_parameters_free(&st.pPar);
    }
}

bool CProbeAnswer::Apply(AVFormatContext* pFmt) const
{
    if (!m_bComplete || pFmt->iformat != m_pFormat || (pFmt->ctx_flags & AVFMTCTX_NOHEADER) != 0 ||
        pFmt->nb_streams != m_vecStreams.size()) {
        return false;
    }
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) {
        const AVCodecParameters* pHave = pFmt->streams[i]->codecpar;
        const AVCodecParameters* pProbed = m_vecStreams[i].pPar;
        // The same file as the probe saw it (it may have changed since).
        if (pHave->codec_type != pProbed->codec_type || pHave->codec_id != pProbed->codec_id ||
            pHave->extradata_size != pProbed->extradata_size) {
            return false;
        }
    }
    // Writing starts only after each stream has matched, so a mismatch at stream 1 leaves stream 0
    // as it was opened. Only a failed copy can leave some streams already rewritten.
    for (unsigned i = 0; i < pFmt->nb_streams; ++i) {
        AVStream* pStream = pFmt->streams[i];
        const SStream& st = m_vecStreams[i];
        if (avcodec_parameters_copy(pStream->codecpar, st.pPar) < 0) {
            return false;
        }
        pStream->avg_frame_rate = AVRational{st.nAvgNum, st.nAvgDen};
        pStream->r_frame_rate = AVRational{st.nRealNum, st.nRealDen};
    }
    return true;
}

}  // namespace zpp
