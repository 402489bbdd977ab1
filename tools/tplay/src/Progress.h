// The progress line the network commands keep on standard error while they
// run, when it is a terminal: rewritten in place twice a second, ended with
// a newline once the command is done.
#ifndef TPLAY_PROGRESS_H
#define TPLAY_PROGRESS_H

#include <chrono>
#include <string>

namespace tplay {

class CProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    CProgressLine();
    // From when the elapsed time counts.
    void Start(Clock::time_point tStart);
    // True when the line is to be written again now (its text begins with
    // \r); the caller writes it.
    bool Due(Clock::time_point tNow);
    // The time since the start, as the line shows it.
    std::string Elapsed(Clock::time_point tNow) const;
    // The newline after the line, when it was shown.
    void End() const;

private:
    bool m_bTerminal;
    bool m_bShown = false;
    Clock::time_point m_tStart;
    Clock::time_point m_tLast;
};

}  // namespace tplay

#endif
