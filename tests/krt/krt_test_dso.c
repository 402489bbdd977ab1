/* A minimal loadable library for the krt dynamic-library tests. Symbols are
 * hidden by default (global visibility preset), so the one exported function
 * is marked explicitly. */
#if defined(_WIN32)
#define KRT_TEST_DSO_EXPORT __declspec(dllexport)
#else
#define KRT_TEST_DSO_EXPORT __attribute__((visibility("default")))
#endif

/* Not exported: a lookup must not find it. */
int krt_test_dso_hidden(void)
{
    return 7;
}

KRT_TEST_DSO_EXPORT int krt_test_dso_answer(void)
{
    return 42 + krt_test_dso_hidden() - 7;
}
