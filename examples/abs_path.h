/* abs_path(path, out, size): the path made absolute against the caller's
 * current directory; 1 on success. TPLAY_Init makes the executable's directory
 * the current one, so the examples turn the paths they were given into
 * absolute ones before it. The file need not exist yet (an output). */
#ifndef EXAMPLES_ABS_PATH_H
#define EXAMPLES_ABS_PATH_H

#include <stddef.h>

#if defined(_WIN32)
#include <stdlib.h>
static int abs_path(const char* pszPath, char* pszOut, size_t nSize)
{
    return _fullpath(pszOut, pszPath, nSize) != NULL;
}
#else
#include <stdio.h>
#include <unistd.h>
static int abs_path(const char* pszPath, char* pszOut, size_t nSize)
{
    char szDir[4096];
    int n = -1;
    if (pszPath[0] == '/') {
        n = snprintf(pszOut, nSize, "%s", pszPath);
    } else if (getcwd(szDir, sizeof(szDir)) != NULL) {
        n = snprintf(pszOut, nSize, "%s/%s", szDir, pszPath);
    }
    return n >= 0 && (size_t)n < nSize;
}
#endif

#endif
