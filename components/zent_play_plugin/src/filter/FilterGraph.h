// CFilterGraph: one libavfilter graph from a text description, fed one
// picture at a time and read back at once (buffer -> description ->
// buffersink). Built for one input size and format; Feed rebuilds it when
// the pictures change size or format. Not thread-safe: one thread feeds it.
#ifndef ZPP_FILTER_GRAPH_H
#define ZPP_FILTER_GRAPH_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct AVFilterGraph;
struct AVFilterContext;
struct AVFrame;

namespace zpp {

class CFilterGraph {
public:
    explicit CFilterGraph(std::string strDescription);
    ~CFilterGraph();
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;

    const std::string& Description() const { return m_strDescription; }
    // The filtered picture (a new reference the caller frees), or null when
    // the graph cannot be built or gives no picture for this one.
    AVFrame* Feed(const AVFrame* pIn);
    // A runtime option of a filter of the graph ("all" for every one that
    // takes it); false when no filter took it. Kept for the graph built
    // after a change of picture size too.
    bool Command(const std::string& strTarget, const std::string& strCommand, const std::string& strArg);

private:
    bool Build(const AVFrame* pIn);
    void Free();

    const std::string m_strDescription;
    AVFilterGraph* m_pGraph = nullptr;
    AVFilterContext* m_pSource = nullptr;
    AVFilterContext* m_pSink = nullptr;
    int m_nWidth = 0, m_nHeight = 0, m_nFormat = -1;
    // Commands given, replayed into a graph built again.
    std::map<std::pair<std::string, std::string>, std::string> m_mapCommands;
    bool m_bFailed = false;  // this size and format cannot be built: not tried per picture
};

}  // namespace zpp

#endif
