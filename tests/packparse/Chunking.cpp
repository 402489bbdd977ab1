/*
 * Supplies chunk sizes for feeding loops: a nonzero m_uFixed is returned every time, otherwise a
 * generator seeded by the caller draws them, so a failing run can be repeated.
 */
#include "Chunking.h"

namespace pptest {

CChunking CChunking::Fixed(std::size_t uSize)
{
    CChunking st;
    st.m_uFixed = uSize;
    st.m_strName = uSize == SIZE_MAX ? "whole" : "fixed " + std::to_string(uSize);
    return st;
}

CChunking CChunking::Random(std::uint32_t uSeed, std::size_t uMax)
{
    CChunking st;
    st.m_uMax = uMax;
    st.m_rng.seed(uSeed);
    st.m_strName = "random " + std::to_string(uSeed) + " up to " + std::to_string(uMax);
    return st;
}

std::size_t CChunking::Next()
{
    // The remainder is below m_uMax, so a maximum of 10 gives sizes from 1 to 10 and never an
    // empty chunk.
    return m_uFixed > 0 ? m_uFixed : 1 + m_rng() % m_uMax;
}

}  // namespace pptest
