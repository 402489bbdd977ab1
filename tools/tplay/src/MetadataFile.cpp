/*
 * Turns a file of JSON lines into timestamped metadata payloads: each line is parsed, its time is
 * taken out, the rest is written back as JSON and checked by the schema parser, and the collected
 * list is sorted at the end. The first bad line stops the whole read, and vecOut then still holds
 * the unsorted lines before it.
 */
#include "MetadataFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

#include <nlohmann/json.hpp>

#include "packparse/Metadata.h"

namespace tplay {

bool ReadMetadataFile(const std::string& strPath, std::vector<std::pair<std::int64_t, std::string>>& vecOut,
                      std::string& strError)
{
    vecOut.clear();
    std::ifstream in(strPath, std::ios::binary);
    if (!in) {
        strError = "cannot be read";
        return false;
    }
    std::string strLine;
    for (std::size_t nLine = 1; std::getline(in, strLine); ++nLine) {
        if (!strLine.empty() && strLine.back() == '\r') {
            strLine.pop_back();
        }
        if (strLine.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        const std::string strAt = "line " + std::to_string(nLine) + ": ";
        nlohmann::json j = nlohmann::json::parse(strLine, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            strError = strAt + "not a JSON object";
            return false;
        }
        auto it = j.find("ts");
        // Negative and fractional numbers are refused by type, and the upper bound keeps the cast
        // to int64_t below from changing the value.
        if (it == j.end() || !it->is_number_unsigned() ||
            it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            strError = strAt + "\"ts\" (microseconds, 0 or more) missing";
            return false;
        }
        const auto nTs = static_cast<std::int64_t>(it->get<std::uint64_t>());
        j.erase(it);
        // Compact output keeps the payload on one line; the replace handler writes a substitute
        // for invalid UTF-8 where dump would otherwise throw.
        const std::string strPayload = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        packparse::SMetadata st;
        std::string strWhy;
        if (!packparse::CMetadata::Parse(strPayload.data(), strPayload.size(), st, strWhy)) {
            strError = strAt + strWhy;
            return false;
        }
        vecOut.emplace_back(nTs, strPayload);
    }
    std::stable_sort(vecOut.begin(), vecOut.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

}  // namespace tplay
