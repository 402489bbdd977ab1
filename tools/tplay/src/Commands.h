// The commands of tplay. Each Add*Command registers one subcommand with its
// options; its callback runs the command and stores the process's exit
// status (0 only on success) in nStatus.
#ifndef TPLAY_COMMANDS_H
#define TPLAY_COMMANDS_H

namespace CLI {
class App;
}

namespace tplay {

void AddInfoCommand(CLI::App& app, int& nStatus);
void AddPlayCommand(CLI::App& app, int& nStatus);
void AddSnapshotCommand(CLI::App& app, int& nStatus);
void AddRecordCommand(CLI::App& app, int& nStatus);
void AddServeCommand(CLI::App& app, int& nStatus);
void AddConvertCommand(CLI::App& app, int& nStatus);
void AddAbilityCommand(CLI::App& app, int& nStatus);
void AddDoctorCommand(CLI::App& app, int& nStatus);

}  // namespace tplay

#endif
