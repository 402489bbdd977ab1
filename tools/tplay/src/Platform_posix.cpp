#include "Platform.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include <csignal>

#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tplay {

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenFile(const std::string& strPath, const char* pszMode)
{
    return std::fopen(strPath.c_str(), pszMode);
}

bool IsTerminal(int nFd)
{
    return isatty(nFd) == 1;
}

std::string ExecutableDir()
{
    // The link can name a long path: grow the buffer until it fits.
    std::vector<char> vecBuf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", vecBuf.data(), vecBuf.size());
        if (n < 0) {
            return std::string();
        }
        if (static_cast<std::size_t>(n) < vecBuf.size()) {
            std::string strPath(vecBuf.data(), static_cast<std::size_t>(n));
            return strPath.substr(0, strPath.find_last_of('/'));
        }
        vecBuf.resize(vecBuf.size() * 2);
    }
}

std::string LibraryFileOf(const void* pFunction)
{
    Dl_info stInfo{};
    if (dladdr(pFunction, &stInfo) == 0 || stInfo.dli_fname == nullptr) {
        return std::string();
    }
    char szReal[PATH_MAX];
    return realpath(stInfo.dli_fname, szReal) != nullptr ? std::string(szReal) : std::string(stInfo.dli_fname);
}

bool TryLoadLibrary(const std::string& strPath, std::string& strError)
{
    void* hLib = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr) {
        const char* pszError = dlerror();
        strError = pszError ? pszError : "unknown loader error";
        return false;
    }
    dlclose(hLib);
    return true;
}

void SetEnvDefault(const char* pszName, const std::string& strValue)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): main calls it first, before any other thread starts
    setenv(pszName, strValue.c_str(), 0);
}

// ---- Keys on standard input -------------------------------------------------------

namespace {

// The terminal's settings before play changed them, for the signal handler.
struct termios g_stSavedTerminal;
volatile std::sig_atomic_t g_bTerminalChanged = 0;

void RestoreTerminalAndDie(int nSignal)
{
    if (g_bTerminalChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_stSavedTerminal);
    }
    std::signal(nSignal, SIG_DFL);
    std::raise(nSignal);
}

// A byte within nTimeoutMs: 1, 0 for none yet, -1 at the end of the input.
int ReadByte(int nTimeoutMs, unsigned char& c)
{
    pollfd stPoll{STDIN_FILENO, POLLIN, 0};
    if (::poll(&stPoll, 1, nTimeoutMs) <= 0) {
        return 0;
    }
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    return n == 1 ? 1 : n == 0 ? -1 : 0;
}

}  // namespace

struct CConsoleKeys::SState {
    bool bActive = false;
    bool bTerminal = false;
};

CConsoleKeys::CConsoleKeys() : m_p(new SState)
{
    if (isatty(STDIN_FILENO) == 1) {
        // A terminal of a job in the background is not ours to change.
        if (tcgetpgrp(STDIN_FILENO) != getpgrp() || tcgetattr(STDIN_FILENO, &g_stSavedTerminal) != 0) {
            return;
        }
        struct termios stRaw = g_stSavedTerminal;
        stRaw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        stRaw.c_cc[VMIN] = 1;
        stRaw.c_cc[VTIME] = 0;
        std::signal(SIGINT, RestoreTerminalAndDie);
        std::signal(SIGTERM, RestoreTerminalAndDie);
        std::signal(SIGHUP, RestoreTerminalAndDie);
        std::signal(SIGQUIT, RestoreTerminalAndDie);
        g_bTerminalChanged = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &stRaw) != 0) {
            g_bTerminalChanged = 0;
            return;
        }
        m_p->bTerminal = true;
        m_p->bActive = true;
    }
}

CConsoleKeys::~CConsoleKeys()
{
    if (m_p->bTerminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_stSavedTerminal);
        g_bTerminalChanged = 0;
    }
}

int CConsoleKeys::ReadKey(int nTimeoutMs)
{
    if (!m_p->bActive) {
        return -1;
    }
    unsigned char c = 0;
    const int nGot = ReadByte(nTimeoutMs, c);
    if (nGot < 0) {
        m_p->bActive = false;  // the input has ended: no more keys
    }
    if (nGot <= 0) {
        return -1;
    }
    if (c != kEscape) {
        return c;
    }
    // An arrow key comes as ESC [ C (right) or ESC [ D (left); ESC alone quits.
    unsigned char c1 = 0;
    unsigned char c2 = 0;
    if (ReadByte(30, c1) == 1 && (c1 == '[' || c1 == 'O') && ReadByte(30, c2) == 1) {
        return c2 == 'C' ? kRight : c2 == 'D' ? kLeft : -1;
    }
    return kEscape;
}

}  // namespace tplay
