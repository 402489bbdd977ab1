#include "packparse/Metadata.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace packparse {

namespace {

using json = nlohmann::json;

// Each reader sets strWhy and returns false on the first fault it finds.
struct SReader {
    std::string& strWhy;

    bool Fail(const std::string& strText)
    {
        strWhy = strText;
        return false;
    }

    bool Coord(const json& j, int& nOut, const char* pszWhat)
    {
        if (!j.is_number_integer()) {
            return Fail(std::string(pszWhat) + ": not an integer");
        }
        const std::int64_t n = j.get<std::int64_t>();
        if (j.is_number_unsigned() ? j.get<std::uint64_t>() > static_cast<std::uint64_t>(kMetaCoordMax)
                                   : (n < 0 || n > kMetaCoordMax)) {
            return Fail(std::string(pszWhat) + ": outside 0.." + std::to_string(kMetaCoordMax));
        }
        nOut = static_cast<int>(n);
        return true;
    }

    bool Point(const json& j, SMetaPoint& st, const char* pszWhat)
    {
        if (!j.is_array() || j.size() != 2) {
            return Fail(std::string(pszWhat) + ": not a point [x, y]");
        }
        return Coord(j[0], st.nX, pszWhat) && Coord(j[1], st.nY, pszWhat);
    }

    bool Id(const json& j, std::uint32_t& uOut)
    {
        if (!j.is_number_unsigned() || j.get<std::uint64_t>() > 0xFFFFFFFFull) {
            return Fail("id: not an integer 0..4294967295");
        }
        uOut = static_cast<std::uint32_t>(j.get<std::uint64_t>());
        return true;
    }

    bool Text(const json& j, std::string& strOut, const char* pszWhat)
    {
        if (!j.is_string()) {
            return Fail(std::string(pszWhat) + ": not a string");
        }
        const auto& str = j.get_ref<const std::string&>();
        if (str.size() > kMaxMetaText) {
            return Fail(std::string(pszWhat) + ": longer than " + std::to_string(kMaxMetaText) + " bytes");
        }
        strOut = str;
        return true;
    }

    // "#RRGGBB".
    bool Color(const json& j, bool& bHave, std::uint32_t& uOut)
    {
        static const char kHex[] = "0123456789abcdefABCDEF";
        if (!j.is_string() || j.get_ref<const std::string&>().size() != 7 ||
            j.get_ref<const std::string&>()[0] != '#' ||
            j.get_ref<const std::string&>().find_first_not_of(kHex, 1) != std::string::npos) {
            return Fail("color: not \"#RRGGBB\"");
        }
        uOut = static_cast<std::uint32_t>(std::stoul(j.get_ref<const std::string&>().substr(1), nullptr, 16));
        bHave = true;
        return true;
    }

    // A member that may be missing: absent is fine, present must be an array
    // of at most nMax items.
    bool List(const json& jRoot, const char* pszKey, std::size_t nMax, const json*& pOut)
    {
        pOut = nullptr;
        auto it = jRoot.find(pszKey);
        if (it == jRoot.end()) {
            return true;
        }
        if (!it->is_array()) {
            return Fail(std::string(pszKey) + ": not an array");
        }
        if (it->size() > nMax) {
            return Fail(std::string(pszKey) + ": more than " + std::to_string(nMax));
        }
        pOut = &*it;
        return true;
    }

    bool Object(const json& j, SMetaObject& st)
    {
        if (!j.is_object()) {
            return Fail("objects: an item is not an object");
        }
        auto itRect = j.find("rect");
        if (itRect == j.end() || !itRect->is_array() || itRect->size() != 4) {
            return Fail("rect: not [left, top, right, bottom]");
        }
        if (!Coord((*itRect)[0], st.nLeft, "rect") || !Coord((*itRect)[1], st.nTop, "rect") ||
            !Coord((*itRect)[2], st.nRight, "rect") || !Coord((*itRect)[3], st.nBottom, "rect")) {
            return false;
        }
        if (st.nRight <= st.nLeft || st.nBottom <= st.nTop) {
            return Fail("rect: right or bottom not beyond left or top");
        }
        auto it = j.find("id");
        if (it == j.end() || !Id(*it, st.uId)) {
            return it == j.end() ? Fail("id: missing") : false;
        }
        if ((it = j.find("label")) != j.end() && !Text(*it, st.strLabel, "label")) {
            return false;
        }
        if ((it = j.find("color")) != j.end() && !Color(*it, st.bColor, st.uColor)) {
            return false;
        }
        if ((it = j.find("score")) != j.end()) {
            if (!it->is_number() || !(it->get<double>() >= 0.0 && it->get<double>() <= 1.0)) {
                return Fail("score: not a number 0..1");
            }
            st.bScore = true;
            st.dScore = it->get<double>();
        }
        return true;
    }

    bool Rule(const json& j, SMetaRule& st)
    {
        if (!j.is_object()) {
            return Fail("rules: an item is not an object");
        }
        auto it = j.find("kind");
        if (it == j.end() || !it->is_string() ||
            (it->get_ref<const std::string&>() != "line" && it->get_ref<const std::string&>() != "polygon")) {
            return Fail("kind: not \"line\" or \"polygon\"");
        }
        st.bPolygon = it->get_ref<const std::string&>() == "polygon";
        const json* pPoints = nullptr;
        if (!List(j, "points", kMaxMetaPoints, pPoints)) {
            return false;
        }
        if (pPoints == nullptr || pPoints->size() < (st.bPolygon ? 3u : 2u)) {
            return Fail(st.bPolygon ? "points: a polygon needs 3" : "points: a line needs 2");
        }
        for (const json& jPoint : *pPoints) {
            SMetaPoint stPoint;
            if (!Point(jPoint, stPoint, "points")) {
                return false;
            }
            st.vecPoints.push_back(stPoint);
        }
        if ((it = j.find("id")) != j.end() && !Id(*it, st.uId)) {
            return false;
        }
        if ((it = j.find("label")) != j.end() && !Text(*it, st.strLabel, "label")) {
            return false;
        }
        if ((it = j.find("color")) != j.end() && !Color(*it, st.bColor, st.uColor)) {
            return false;
        }
        return true;
    }

    bool TextItem(const json& j, SMetaText& st)
    {
        if (!j.is_object()) {
            return Fail("text: an item is not an object");
        }
        auto it = j.find("pos");
        if (it == j.end()) {
            return Fail("pos: missing");
        }
        if (!Point(*it, st.stPos, "pos")) {
            return false;
        }
        if ((it = j.find("text")) == j.end()) {
            return Fail("text: missing");
        }
        if (!Text(*it, st.strText, "text")) {
            return false;
        }
        if ((it = j.find("color")) != j.end() && !Color(*it, st.bColor, st.uColor)) {
            return false;
        }
        return true;
    }
};

std::string ColorText(std::uint32_t uColor)
{
    char sz[8];
    std::snprintf(sz, sizeof(sz), "#%06X", static_cast<unsigned>(uColor & 0xFFFFFF));
    return sz;
}

}  // namespace

bool CMetadata::Parse(const void* pData, std::size_t nLen, SMetadata& stOut, std::string& strWhy)
{
    stOut = SMetadata{};
    SReader reader{strWhy};
    if (pData == nullptr || nLen == 0) {
        return reader.Fail("empty");
    }
    if (nLen > kMaxMetadataBytes) {
        return reader.Fail("larger than " + std::to_string(kMaxMetadataBytes) + " bytes");
    }
    const char* p = static_cast<const char*>(pData);
    const json jRoot = json::parse(p, p + nLen, nullptr, false);
    if (jRoot.is_discarded()) {
        return reader.Fail("not JSON");
    }
    if (!jRoot.is_object()) {
        return reader.Fail("not a JSON object");
    }
    const json* pList = nullptr;
    if (!reader.List(jRoot, "objects", kMaxMetaObjects, pList)) {
        return false;
    }
    for (std::size_t i = 0; pList != nullptr && i < pList->size(); ++i) {
        SMetaObject st;
        if (!reader.Object((*pList)[i], st)) {
            return false;
        }
        stOut.vecObjects.push_back(std::move(st));
    }
    if (!reader.List(jRoot, "rules", kMaxMetaRules, pList)) {
        return false;
    }
    for (std::size_t i = 0; pList != nullptr && i < pList->size(); ++i) {
        SMetaRule st;
        if (!reader.Rule((*pList)[i], st)) {
            return false;
        }
        stOut.vecRules.push_back(std::move(st));
    }
    if (!reader.List(jRoot, "text", kMaxMetaTexts, pList)) {
        return false;
    }
    for (std::size_t i = 0; pList != nullptr && i < pList->size(); ++i) {
        SMetaText st;
        if (!reader.TextItem((*pList)[i], st)) {
            return false;
        }
        stOut.vecTexts.push_back(std::move(st));
    }
    strWhy.clear();
    return true;
}

std::string CMetadata::ToJson(const SMetadata& st)
{
    // ordered_json keeps the keys in the order they are put in.
    using ojson = nlohmann::ordered_json;
    ojson jRoot = ojson::object();
    if (!st.vecObjects.empty()) {
        ojson& jList = jRoot["objects"] = ojson::array();
        for (const SMetaObject& o : st.vecObjects) {
            ojson j;
            j["id"] = o.uId;
            j["rect"] = ojson::array({o.nLeft, o.nTop, o.nRight, o.nBottom});
            if (!o.strLabel.empty()) {
                j["label"] = o.strLabel;
            }
            if (o.bColor) {
                j["color"] = ColorText(o.uColor);
            }
            if (o.bScore) {
                j["score"] = o.dScore;
            }
            jList.push_back(std::move(j));
        }
    }
    if (!st.vecRules.empty()) {
        ojson& jList = jRoot["rules"] = ojson::array();
        for (const SMetaRule& r : st.vecRules) {
            ojson j;
            j["id"] = r.uId;
            j["kind"] = r.bPolygon ? "polygon" : "line";
            ojson jPoints = ojson::array();
            for (const SMetaPoint& pt : r.vecPoints) {
                jPoints.push_back(ojson::array({pt.nX, pt.nY}));
            }
            j["points"] = std::move(jPoints);
            if (!r.strLabel.empty()) {
                j["label"] = r.strLabel;
            }
            if (r.bColor) {
                j["color"] = ColorText(r.uColor);
            }
            jList.push_back(std::move(j));
        }
    }
    if (!st.vecTexts.empty()) {
        ojson& jList = jRoot["text"] = ojson::array();
        for (const SMetaText& t : st.vecTexts) {
            ojson j;
            j["pos"] = ojson::array({t.stPos.nX, t.stPos.nY});
            j["text"] = t.strText;
            if (t.bColor) {
                j["color"] = ColorText(t.uColor);
            }
            jList.push_back(std::move(j));
        }
    }
    // Text that is not UTF-8 is written with replacement characters rather
    // than refused.
    return jRoot.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace packparse
