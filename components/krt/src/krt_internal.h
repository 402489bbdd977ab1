// Internal interface between the portable and the platform parts of krt. Not
// installed and not included by users of the library.
#ifndef KRT_SRC_KRT_INTERNAL_H
#define KRT_SRC_KRT_INTERNAL_H

namespace krt_detail {

// Records nError (non-zero) as the calling thread's last error, which
// KRT_GetLastError returns. Successful calls leave the last error unchanged.
void SetLastError(int nError);

}  // namespace krt_detail

#endif
