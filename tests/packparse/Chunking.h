// CChunking: the sizes of successive chunks a test feeds: fixed, random
// from a seed, or the whole data at once.
#ifndef TOLM_TEST_PACKPARSE_CHUNKING_H
#define TOLM_TEST_PACKPARSE_CHUNKING_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

namespace pptest {

class CChunking {
public:
    static CChunking Fixed(std::size_t uSize);
    static CChunking Random(std::uint32_t uSeed, std::size_t uMax);
    static CChunking Whole() { return Fixed(SIZE_MAX); }
    std::size_t Next();
    std::string Name() const { return m_strName; }

private:
    std::size_t m_uFixed = 0;
    std::size_t m_uMax = 0;
    std::mt19937 m_rng;
    std::string m_strName;
};

// Test names and failure messages show a chunking by its name.
inline void PrintTo(const CChunking& stChunking, std::ostream* pOut)
{
    *pOut << stChunking.Name();
}

}  // namespace pptest

#endif
