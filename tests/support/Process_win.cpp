#include "Process.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "krt/krt_win.h"

namespace tolmtest {
namespace {

// Closes the handle it holds when it goes.
class CHandle {
public:
    CHandle() = default;
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    HANDLE& Ref() { return m_h; }
    HANDLE Get() const { return m_h; }
    void Close()
    {
        if (m_h != nullptr && m_h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_h);
        }
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};

void SetError(std::string* pStderr, const std::string& strWhat, DWORD dwError)
{
    if (pStderr != nullptr) {
        *pStderr = strWhat + ": Windows error " + std::to_string(dwError);
    }
}

// One argument quoted the way the C runtime's command-line parser splits it
// again: backslashes are literal except before a quote.
void AppendQuoted(std::wstring& strLine, const std::wstring& strArg)
{
    if (!strArg.empty() && strArg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        strLine += strArg;
        return;
    }
    strLine += L'"';
    std::size_t nSlashes = 0;
    for (wchar_t c : strArg) {
        if (c == L'\\') {
            ++nSlashes;
            continue;
        }
        if (c == L'"') {
            strLine.append(nSlashes * 2 + 1, L'\\');
        } else {
            strLine.append(nSlashes, L'\\');
        }
        nSlashes = 0;
        strLine += c;
    }
    strLine.append(nSlashes * 2, L'\\');
    strLine += L'"';
}

// The program file: a path as given, else the first of NAME.exe and NAME in
// the search path.
bool FindProgram(const std::wstring& strName, std::wstring& strFile)
{
    if (strName.find_first_of(L"\\/:") != std::wstring::npos) {
        strFile = strName;
        return true;
    }
    for (const wchar_t* pszExt : {L".exe", static_cast<const wchar_t*>(nullptr)}) {
        wchar_t arrFound[4096];
        const DWORD n = ::SearchPathW(nullptr, strName.c_str(), pszExt, 4096, arrFound, nullptr);
        if (n > 0 && n < 4096) {
            strFile.assign(arrFound, n);
            return true;
        }
    }
    return false;
}

// Reads a pipe to its end into *pOut.
void Drain(HANDLE hRead, std::string* pOut)
{
    char arrBuf[16384];
    DWORD dwRead = 0;
    while (::ReadFile(hRead, arrBuf, sizeof(arrBuf), &dwRead, nullptr) && dwRead > 0) {
        pOut->append(arrBuf, dwRead);
    }
}

// Wine's own path conversions (kernel32 exports of Wine only); both answer
// in memory of the process heap.
using PfnUnixName = char*(__cdecl*)(const wchar_t*);
using PfnDosName = wchar_t*(__cdecl*)(const char*);

PfnUnixName WineUnixName()
{
    return reinterpret_cast<PfnUnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// The host path of a Windows path; empty when it has none.
std::string UnixName(const std::wstring& strDos)
{
    char* psz = WineUnixName()(strDos.c_str());
    if (psz == nullptr) {
        return std::string();
    }
    std::string strUnix = psz;
    ::HeapFree(::GetProcessHeap(), 0, psz);
    return strUnix;
}

// An absolute Windows path (C:\x, C:/x).
bool IsDosPath(const std::string& str)
{
    return str.size() > 2 && std::isalpha(static_cast<unsigned char>(str[0])) && str[1] == ':' &&
           (str[2] == '\\' || str[2] == '/');
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Under Wine a program that is no Windows program runs on the host (ffmpeg,
// ffprobe): Wine starts host programs but never learns how they end, so
// tests/support/host-run runs it and leaves its output and exit status in a
// folder this process waits on. Windows paths among the arguments become the
// host's paths of the same files.
int RunOnHost(const std::vector<std::string>& vecArgv, std::string* pStdout, std::string* pStderr)
{
    namespace fs = std::filesystem;
    static std::atomic<unsigned> s_uCount{0};
    wchar_t arrTemp[MAX_PATH + 1];
    const DWORD nTemp = ::GetTempPathW(MAX_PATH + 1, arrTemp);
    const fs::path pathDir = fs::path(std::wstring(arrTemp, nTemp)) /
                             ("tolm-host-" + std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(s_uCount++) + "-" + std::to_string(::GetTickCount64()));
    std::error_code ec;
    fs::create_directories(pathDir, ec);
    {
        std::ofstream out(pathDir / "args", std::ios::binary);
        for (const std::string& strArg : vecArgv) {
            std::string strHost = strArg;
            std::wstring strWide;
            if (IsDosPath(strArg) && KRT_Utf8ToWide(strArg.c_str(), strWide)) {
                const std::string strUnix = UnixName(strWide);
                strHost = strUnix.empty() ? strArg : strUnix;
            }
            out << strHost << '\0';
        }
    }
    const std::string strDir = UnixName(pathDir.wstring());
    const std::string strCwd = UnixName(fs::current_path(ec).wstring());
    const auto pfnDos = reinterpret_cast<PfnDosName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* pszBash = pfnDos != nullptr ? pfnDos("/bin/bash") : nullptr;
    std::wstring strBash = pszBash != nullptr ? pszBash : L"";
    if (pszBash != nullptr) {
        ::HeapFree(::GetProcessHeap(), 0, pszBash);
    }
    std::wstring strLine = L"bash";
    for (const std::string& strArg : {std::string(TOLM_TEST_HOST_RUN), strDir, strCwd}) {
        std::wstring strWide;
        KRT_Utf8ToWide(strArg.c_str(), strWide);
        strLine += L' ';
        AppendQuoted(strLine, strWide);
    }
    STARTUPINFOW stStartup{};
    stStartup.cb = sizeof(stStartup);
    PROCESS_INFORMATION stProcess{};
    if (strDir.empty() || strBash.empty() ||
        !::CreateProcessW(strBash.c_str(), &strLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &stStartup, &stProcess)) {
        SetError(pStderr, "cannot start " + vecArgv[0] + " on the host", ::GetLastError());
        fs::remove_all(pathDir, ec);
        return -1;
    }
    ::CloseHandle(stProcess.hThread);
    ::CloseHandle(stProcess.hProcess);
    // Polled: the host program is no process Wine can wait on.
    const fs::path pathStatus = pathDir / "status";
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!fs::exists(pathStatus, ec)) {
        if (std::chrono::steady_clock::now() > tEnd) {
            SetError(pStderr, vecArgv[0] + " on the host did not end", ERROR_TIMEOUT);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string strStatus = ReadWhole(pathStatus);
    if (pStdout != nullptr) {
        *pStdout = ReadWhole(pathDir / "out");
    }
    if (pStderr != nullptr) {
        *pStderr = ReadWhole(pathDir / "err");
    }
    fs::remove_all(pathDir, ec);
    return std::atoi(strStatus.c_str());
}

}  // namespace

int RunProcess(const std::vector<std::string>& vecArgv, std::string* pStdout, std::string* pStderr)
{
    if (pStdout != nullptr) {
        pStdout->clear();
    }
    if (pStderr != nullptr) {
        pStderr->clear();
    }
    if (vecArgv.empty()) {
        SetError(pStderr, "no program given", ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<std::wstring> vecWide;
    for (const std::string& strArg : vecArgv) {
        std::wstring strWide;
        if (!KRT_Utf8ToWide(strArg.c_str(), strWide)) {
            SetError(pStderr, "argument not UTF-8", ERROR_INVALID_PARAMETER);
            return -1;
        }
        vecWide.push_back(strWide);
    }
    std::wstring strProgram;
    if (!FindProgram(vecWide[0], strProgram)) {
        if (WineUnixName() != nullptr) {
            return RunOnHost(vecArgv, pStdout, pStderr);
        }
        SetError(pStderr, "cannot start " + vecArgv[0], ERROR_FILE_NOT_FOUND);
        return -1;
    }
    std::wstring strLine;
    for (std::size_t i = 0; i < vecWide.size(); ++i) {
        if (i > 0) {
            strLine += L' ';
        }
        AppendQuoted(strLine, vecWide[i]);
    }

    // Only the child's ends are inherited; the parent's stay private.
    SECURITY_ATTRIBUTES stInherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    CHandle outRead, outWrite, errRead, errWrite, nulIn, nulOut;
    auto makePipe = [&](CHandle& read, CHandle& write) {
        if (!::CreatePipe(&read.Ref(), &write.Ref(), &stInherit, 0)) {
            return false;
        }
        return ::SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0) != 0;
    };
    if ((pStdout != nullptr && !makePipe(outRead, outWrite)) || (pStderr != nullptr && !makePipe(errRead, errWrite))) {
        SetError(pStderr, "CreatePipe", ::GetLastError());
        return -1;
    }
    nulIn.Ref() =
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &stInherit, OPEN_EXISTING, 0, nullptr);
    nulOut.Ref() =
        ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &stInherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW stStartup{};
    stStartup.cb = sizeof(stStartup);
    stStartup.dwFlags = STARTF_USESTDHANDLES;
    stStartup.hStdInput = nulIn.Get();
    stStartup.hStdOutput = pStdout != nullptr ? outWrite.Get() : nulOut.Get();
    stStartup.hStdError = pStderr != nullptr ? errWrite.Get() : nulOut.Get();
    PROCESS_INFORMATION stProcess{};
    std::wstring strMutableLine = strLine;  // CreateProcessW may write into it
    if (!::CreateProcessW(strProgram.c_str(), &strMutableLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &stStartup, &stProcess)) {
        const DWORD dwError = ::GetLastError();
        SetError(pStderr, "cannot start " + vecArgv[0], dwError);
        return -1;
    }
    CHandle process, thread;
    process.Ref() = stProcess.hProcess;
    thread.Ref() = stProcess.hThread;
    outWrite.Close();
    errWrite.Close();

    // Both pipes are read as data comes, so a child filling one while the
    // other is waited on cannot block.
    std::thread readErr;
    if (pStderr != nullptr) {
        readErr = std::thread(Drain, errRead.Get(), pStderr);
    }
    if (pStdout != nullptr) {
        Drain(outRead.Get(), pStdout);
    }
    if (readErr.joinable()) {
        readErr.join();
    }
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD dwExit = 0;
    if (!::GetExitCodeProcess(process.Get(), &dwExit)) {
        return -1;
    }
    return static_cast<int>(dwExit);
}

}  // namespace tolmtest
