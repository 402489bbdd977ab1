// Makes the "missingdep" variant import its dependency: the value is taken
// when the image loads, so the loader must resolve the import first.
extern "C" __declspec(dllimport) int probe_dependency_answer(void);

namespace {
const int g_iDependencyAnswer = probe_dependency_answer();
}  // namespace

extern "C" __declspec(dllexport) int Probe_DependencyAnswer(void)
{
    return g_iDependencyAnswer;
}
