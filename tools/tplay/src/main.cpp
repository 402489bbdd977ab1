// tplay: plays, inspects, records and serves streams and files through the
// play control library's C interface.
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "Platform.h"

int main(int argc, char** argv)
{
    // The library logs on standard error by default; tplay reports failures
    // in its own words, so it uses the quiet configuration installed beside
    // it unless the user named one.
    const std::string strDir = tplay::ExecutableDir();
    if (!strDir.empty()) {
        tplay::SetEnvDefault("TOLM_PLAYCTRL_LOG_CONFIG", strDir + "/tplay_log.conf");
    }
    CLI::App app{"tplay: plays, inspects, records and serves video through tolm_playctrl", "tplay"};
    app.require_subcommand(1);
    int nStatus = 1;
    tplay::AddInfoCommand(app, nStatus);
    tplay::AddPlayCommand(app, nStatus);
    tplay::AddSnapshotCommand(app, nStatus);
#ifdef TPLAY_HAVE_CmdRecord
    tplay::AddRecordCommand(app, nStatus);
#endif
#ifdef TPLAY_HAVE_CmdServe
    tplay::AddServeCommand(app, nStatus);
#endif
#ifdef TPLAY_HAVE_CmdConvert
    tplay::AddConvertCommand(app, nStatus);
#endif
    tplay::AddAbilityCommand(app, nStatus);
    tplay::AddDoctorCommand(app, nStatus);
    if (argc > 1 && argv[1][0] != '-') {
        try {
            app.get_subcommand(argv[1]);
        } catch (const CLI::OptionNotFound&) {
            std::fprintf(stderr, "tplay: %s: not a command (tplay --help lists the commands)\n", argv[1]);
            return 2;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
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
