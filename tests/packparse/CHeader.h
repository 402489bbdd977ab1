/* Helpers written in C, for the tests that the header serves C callers. */
#ifndef TOLM_TEST_PACKPARSE_C_HEADER_H
#define TOLM_TEST_PACKPARSE_C_HEADER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Packets in one chunk, and their bytes in *pnBytes; -1 when refused. */
int PackParseCountPackets(const unsigned char* pHead, const unsigned char* pData, unsigned int nLen,
                          long long* pnBytes);

#ifdef __cplusplus
}
#endif

#endif
