/*
 * Readies a Windows process for code that expects UTF-8 arguments, three open standard descriptors
 * and a console that obeys colour codes. PrepareProcess does the work in a fixed order: arguments,
 * the parent's console, NUL for descriptors still closed, then the choice of console output. Where
 * the console cannot read escape codes itself, ConsoleSink is pointed at WriteWithAttributes,
 * which turns them into console calls and keeps its place in Attributes between writes. The two
 * queries at the end report what that start left behind.
 */
#include "platform/kit/process_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/console.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// The command line in UTF-8, for the process's life.
struct CommandLine {
    std::vector<std::string> Texts;
    // These point into Texts, which must not change once they are taken; argv is this array.
    std::vector<char*> Pointers;
};
CommandLine Arguments;
bool OutputClosed = false;

void TakeWideCommandLine(int& argc, char**& argv)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // On failure argc and argv stay as the C library gave them.
    if (!wide)
        return;
    Arguments.Texts.resize(size_t(count));
    for (int k = 0; k < count; ++k) {
        // The length counts the closing zero: "ab" gives 3, and the text is cut back to 2 below. A
        // failed conversion gives 0, so the text gets one byte, loses it again and ends up empty.
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
        std::string& text = Arguments.Texts[size_t(k)];
        text.resize(size_t(length > 0 ? length : 1));
        WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, text.data(), length, nullptr, nullptr);
        text.resize(text.size() - 1);
    }
    LocalFree(wide);
    for (std::string& text : Arguments.Texts)
        Arguments.Pointers.push_back(text.data());
    // C programs may rely on argv[argc] being null.
    Arguments.Pointers.push_back(nullptr);
    argc = count;
    argv = Arguments.Pointers.data();
}

bool Usable(HANDLE handle)
{
    // The handle may be null or stale in a program started without standard files; GetFileType
    // tells a stale one.
    return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Puts handle on the C library's descriptor, and on the system's standard handle of it.
void Bind(HANDLE handle, int descriptor, DWORD standard)
{
    // From here the descriptor owns the handle, and closing the descriptor closes it; only on
    // failure is it still ours to close.
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(handle), descriptor == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened < 0) {
        CloseHandle(handle);
        return;
    }
    if (opened != descriptor) {
        _dup2(opened, descriptor);
        _close(opened);
    }
    // Asked back from the descriptor, because _dup2 made a duplicate and _close has closed the
    // handle that came in.
    SetStdHandle(standard, reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
}

// A program built for the GUI gets no standard files from the console that started it; it
// writes to that console once attached, unless its output was sent elsewhere.
void UseParentConsole()
{
    // Asked before AttachConsole, which may change the standard handles, so that the answers tell
    // what the program was started with.
    bool output = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    bool error = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    constexpr DWORD Standard[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int k = 0; k < 2; ++k) {
        // A stream already sent to a file or pipe stays there; only the missing one goes to the
        // console.
        if (k == 0 ? output : error)
            continue;
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE)
            Bind(console, k + 1, Standard[k]);
    }
}

// The console's attributes for the ANSI codes that the PC's console writes, where the console
// does not read them itself (before Windows 10). Its colours are the DOS attribute's bits.
struct AttributeConsole {
    HANDLE Output = nullptr;
    // The colours that codes 0, 39 and 49 go back to; light grey on black unless ReadColourCodes
    // learns the console's own.
    WORD Original = 0x07;
    // An escape sequence under way: 0 none, 1 after ESC, 2 in its parameters.
    int State = 0;
    // Digits and semicolons gathered since ESC [, kept here because a sequence may be split
    // between two writes.
    std::string Parameters;
};
AttributeConsole Attributes;

// DOS numbers its colours blue-green-red from bit 0, ANSI red-green-blue.
constexpr WORD DosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Each sequence starts from the original colours, and codes not listed change nothing. With
// Original 0x07, "91;44" gives 0x0C after 91 (bright red) and 0x1C after 44 (on blue).
void ApplySelectGraphic(const std::string& parameters)
{
    WORD attribute = Attributes.Original;
    size_t at = 0;
    // With <= an empty list still takes one turn, in which atoi gives 0: a bare ESC [ m resets the
    // colours.
    while (at <= parameters.size()) {
        size_t end = parameters.find(';', at);
        if (end == std::string::npos)
            end = parameters.size();
        int value = std::atoi(parameters.substr(at, end - at).c_str());
        if (value == 0)
            attribute = Attributes.Original;
        else if (value >= 30 && value <= 37)
            attribute = WORD((attribute & 0xF0) | DosColour[value - 30]);
        else if (value >= 90 && value <= 97)
            attribute = WORD((attribute & 0xF0) | 8 | DosColour[value - 90]);
        else if (value == 39)
            attribute = WORD((attribute & 0xF0) | (Attributes.Original & 0x0F));
        else if (value >= 40 && value <= 47)
            attribute = WORD((attribute & 0x0F) | (DosColour[value - 40] << 4));
        else if (value == 49)
            attribute = WORD((attribute & 0x0F) | (Attributes.Original & 0xF0));
        at = end + 1;
    }
    SetConsoleTextAttribute(Attributes.Output, attribute);
}

void ClearConsole()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(Attributes.Output, &info))
        return;
    // The whole buffer is cleared, with the lines scrolled out of view, in the colours now in
    // force.
    DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
    DWORD written = 0;
    COORD origin{0, 0};
    FillConsoleOutputCharacterA(Attributes.Output, ' ', cells, origin, &written);
    FillConsoleOutputAttribute(Attributes.Output, info.wAttributes, cells, origin, &written);
    SetConsoleCursorPosition(Attributes.Output, origin);
}

void WritePlain(const char* bytes, size_t count)
{
    // WriteFile may take only part of the bytes; on an error, or when it takes none, the rest is
    // dropped so that the loop ends.
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(Attributes.Output, bytes, DWORD(count), &written, nullptr) || written == 0)
            return;
        bytes += written;
        count -= written;
    }
}

void WriteWithAttributes(const char* bytes, size_t count)
{
    // Start of the text not yet written. In "A", ESC, "[31mB", the "A" goes out at ESC, before the
    // colour changes; the m at index 5 moves this to 6, and "B" goes out after the loop.
    size_t plain = 0;
    for (size_t k = 0; k < count; ++k) {
        char c = bytes[k];
        if (Attributes.State == 0) {
            if (c != '\x1b')
                continue;
            WritePlain(bytes + plain, k - plain);
            Attributes.State = 1;
        } else if (Attributes.State == 1) {
            // ESC before anything but [ is dropped together with that character.
            Attributes.State = c == '[' ? 2 : 0;
            Attributes.Parameters.clear();
        } else if ((c >= '0' && c <= '9') || c == ';') {
            Attributes.Parameters += c;
        } else {
            if (c == 'm')
                ApplySelectGraphic(Attributes.Parameters);
            else if (c == 'J')
                ClearConsole();
            Attributes.State = 0;
        }
        plain = k + 1;
    }
    if (Attributes.State == 0)
        WritePlain(bytes + plain, count - plain);
}

void ReadColourCodes()
{
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // This fails for a file or a pipe, which then keep the sink they had and get the codes as they
    // are.
    if (!GetConsoleMode(output, &mode))
        return;
    // A console that knows the mode accepts it and needs no translation; an older one refuses.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    Attributes.Output = output;
    if (GetConsoleScreenBufferInfo(output, &info))
        Attributes.Original = info.wAttributes;
    // Last, since the sink uses the handle and colours stored above.
    ConsoleSink = WriteWithAttributes;
}

// The C library's checks of arguments end the process by default; a closed descriptor asked
// about is an answer here.
void IgnoreBadArgument(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, uintptr_t) {}

} // namespace

bool PrepareProcess(int& argc, char**& argv)
{
    // Before the _get_osfhandle calls below, which would otherwise end the process on a closed
    // descriptor.
    _set_invalid_parameter_handler(IgnoreBadArgument);
    TakeWideCommandLine(argc, argv);
    UseParentConsole();
    bool outputClosed = false;
    // After UseParentConsole, so that NUL fills only what the console did not. Going upwards
    // matters too: _open takes the lowest free descriptor, often the very one being filled.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // Negative both for a closed descriptor (-1) and for a standard one with no stream (-2).
        if (_get_osfhandle(descriptor) >= 0)
            continue;
        int null = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
        if (null < 0)
            std::_Exit(2);
        if (null != descriptor) {
            _dup2(null, descriptor);
            _close(null);
        }
        outputClosed = outputClosed || descriptor == 1;
    }
    ReadColourCodes();
    OutputClosed = outputClosed;
    return outputClosed;
}

bool StandardOutputClosed() { return OutputClosed; }

OutputFacts StandardOutputFacts()
{
    OutputFacts facts;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleScreenBufferInfo(output, &info)) {
        facts.Terminal = true;
        // The window's edges are inclusive: Left 0 and Right 79 are 80 columns.
        facts.Columns = info.srWindow.Right - info.srWindow.Left + 1;
        facts.Rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    } else {
        facts.Terminal = _isatty(1) != 0;
    }
    return facts;
}
