/* A library the "missingdep" probe variant imports: the build keeps it out of
 * the variant's stage, so the loader cannot find it there. */
__declspec(dllexport) int probe_dependency_answer(void)
{
    return 42;
}
