/* Test helper for the Windows build: starts a program as a double click on it does, with no
 * console and no standard input or output (its standard error stays this helper's, for the
 * test to read), waits for it and ends with its exit code.
 * Usage: windows_launch.exe PROGRAM [ARGUMENTS]   (arguments given as one command line) */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fputs("usage: windows_launch.exe PROGRAM [ARGUMENTS]\n", stderr);
        return 2;
    }
    wchar_t line[4096];
    swprintf(line, sizeof line / sizeof line[0], L"\"%ls\"", argv[1]);
    for (int k = 2; k < argc; ++k) {
        wcsncat(line, L" ", sizeof line / sizeof line[0] - wcslen(line) - 1);
        wcsncat(line, argv[k], sizeof line / sizeof line[0] - wcslen(line) - 1);
    }
    STARTUPINFOW start = {0};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = NULL;
    start.hStdOutput = NULL;
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(error, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    start.hStdError = error;
    PROCESS_INFORMATION process = {0};
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, DETACHED_PROCESS, NULL, NULL, &start, &process)) {
        fprintf(stderr, "windows_launch: cannot start the program (error %lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
