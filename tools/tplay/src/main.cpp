// tplay: plays, inspects, records and serves streams and files through the
// play control library's C interface.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "Platform.h"

namespace {

// Letters to insert, remove, change or swap to make one word the other.
std::size_t EditDistance(const std::string& strA, const std::string& strB)
{
    std::vector<std::vector<std::size_t>> d(strA.size() + 1, std::vector<std::size_t>(strB.size() + 1));
    for (std::size_t i = 0; i <= strA.size(); ++i) {
        for (std::size_t j = 0; j <= strB.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (strA[i - 1] != strB[j - 1])});
            if (i > 1 && j > 1 && strA[i - 1] == strB[j - 2] && strA[i - 2] == strB[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[strA.size()][strB.size()];
}

// The command a mistyped name most likely meant; empty when none is near.
std::string NearestCommand(CLI::App& app, const std::string& strTyped)
{
    std::string strBest;
    std::size_t nBest = 0;
    for (const CLI::App* pCommand : app.get_subcommands([](CLI::App*) { return true; })) {
        const std::string& strName = pCommand->get_name();
        const std::size_t n = EditDistance(strTyped, strName);
        if (n <= std::max<std::size_t>(1, strName.size() / 3) && (strBest.empty() || n < nBest)) {
            strBest = strName;
            nBest = n;
        }
    }
    return strBest;
}

}  // namespace

// Only a failed allocation while the commands are set up gets out, and ends
// the run as it must.
int main(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    const std::vector<std::string> vecArgs = tplay::Utf8Arguments(argc, argv);
    // The library logs on standard error by default; tplay reports failures
    // in its own words, so it uses the quiet configuration installed beside
    // it unless the user named one.
    const std::string strDir = tplay::ExecutableDir();
    if (!strDir.empty()) {
        tplay::SetEnvDefault("TOLM_PLAYCTRL_LOG_CONFIG", strDir + "/tplay_log.conf");
    }
    CLI::App app{"tplay: plays, inspects, records and serves video through tolm_playctrl", "tplay"};
    // A path such as /data/clip.mp4 is a file, not a Windows-style option
    // (CLI11 takes /name as an option on Windows unless told otherwise). Set
    // before the commands are added: each takes it from here.
    app.allow_windows_style_options(false);
    app.require_subcommand(1);
    app.set_version_flag("--version", "tplay " TPLAY_VERSION);
    int nStatus = 1;
    tplay::AddInfoCommand(app, nStatus);
    tplay::AddPlayCommand(app, nStatus);
    tplay::AddSnapshotCommand(app, nStatus);
    tplay::AddRecordCommand(app, nStatus);
    tplay::AddServeCommand(app, nStatus);
    tplay::AddConvertCommand(app, nStatus);
    tplay::AddAbilityCommand(app, nStatus);
    tplay::AddDoctorCommand(app, nStatus);
    if (vecArgs.size() > 1 && vecArgs[1][0] != '-') {
        try {
            app.get_subcommand(vecArgs[1]);
        } catch (const CLI::OptionNotFound&) {
            const std::string strNear = NearestCommand(app, vecArgs[1]);
            if (!strNear.empty()) {
                std::fprintf(stderr, "tplay: %s: not a command; did you mean %s? (tplay --help lists the commands)\n",
                             vecArgs[1].c_str(), strNear.c_str());
            } else {
                std::fprintf(stderr, "tplay: %s: not a command (tplay --help lists the commands)\n",
                             vecArgs[1].c_str());
            }
            return 2;
        }
    }
    try {
        std::vector<const char*> vecArgv;
        for (const std::string& strArg : vecArgs) {
            vecArgv.push_back(strArg.c_str());
        }
        app.parse(static_cast<int>(vecArgv.size()), vecArgv.data());
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line, not the whole help text.
        std::fprintf(stderr, "tplay: %s (tplay --help lists the commands)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tplay: %s\n", e.what());
        return 1;
    }
    return nStatus;
}
