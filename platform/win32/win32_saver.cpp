/*
 * Lets the program run as a Windows screensaver by turning the switches that Windows passes into
 * the platform's own options. TakeSaverArguments has to run before anything else reads argc and
 * argv or opens the window, since it replaces the arguments and sets Saver. The settings dialog
 * and the screensaver runs meet only in the registry: the dialog saves the design and scaling
 * there, and a later full-screen or preview run reads them back as options.
 */
#include "platform/win32/win32_saver.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32_saver_dialog.h"

SaverRun Saver;

namespace {

// The scalings as the registry's Scale names them, the platform's default first.
constexpr const char* ScaleNames[] = {"sharp", "nearest", "integer", "smooth"};

struct SaverSettings {
    bool Warm = false;
    int Scale = 0; // into ScaleNames
};

// The dialog's program, for its title and its registry key.
struct DialogFacts {
    const char* Name;
    bool TakesDesign;
};

bool RunsAsScr()
{
    wchar_t path[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
    // The length is 0 on failure and the whole buffer's size when the path was cut, so both are
    // turned away. At least 4 characters are needed for the step back to the extension.
    if (length < 4 || length > MAX_PATH)
        return false;
    return _wcsicmp(path + length - 4, L".scr") == 0;
}

std::wstring KeyPath(const char* name)
{
    std::wstring path = L"Software\\Velorin\\";
    // Widening each char by its value is right for ASCII names only.
    for (const char* c = name; *c; ++c)
        path += wchar_t(*c);
    return path;
}

// What the registry holds; the defaults where it holds nothing or something else.
SaverSettings ReadSaverSettings(const char* name)
{
    SaverSettings settings;
    std::wstring key = KeyPath(name);
    DWORD warm = 0;
    DWORD size = sizeof warm;
    // A missing value or one of another type makes the call fail, and the default stays. Each
    // value is read on its own, so one bad value does not lose the other.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Warm", RRF_RT_REG_DWORD, nullptr, &warm, &size) ==
        ERROR_SUCCESS)
        settings.Warm = warm != 0;
    wchar_t scale[32] = {};
    // The size is in bytes and the previous call has changed it, so it is set again. Text too long
    // for the buffer fails and leaves the default.
    size = sizeof scale;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Scale", RRF_RT_REG_SZ, nullptr, scale, &size) ==
        ERROR_SUCCESS)
        for (int k = 0; k < int(std::size(ScaleNames)); ++k) {
            std::wstring wide(ScaleNames[k], ScaleNames[k] + std::strlen(ScaleNames[k]));
            if (_wcsicmp(scale, wide.c_str()) == 0)
                settings.Scale = k;
        }
    return settings;
}

bool WriteSaverSettings(const char* name, const SaverSettings& settings)
{
    HKEY key = nullptr;
    // Opens the key or creates it, so the first save needs no key in place.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    DWORD warm = settings.Warm ? 1 : 0;
    // Scale must be a valid index into ScaleNames; nothing checks it here.
    const char* scale = ScaleNames[settings.Scale];
    std::wstring wide(scale, scale + std::strlen(scale));
    // The Scale size is in bytes and includes the ending null: "sharp" takes (5 + 1) * 2 = 12. If
    // Warm cannot be written, Scale is not tried.
    bool written = RegSetValueExW(key, L"Warm", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&warm), sizeof warm) ==
                       ERROR_SUCCESS &&
                   RegSetValueExW(key, L"Scale", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                  DWORD((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const DialogFacts& facts = *reinterpret_cast<const DialogFacts*>(lParam);
        // Keeps the address of the facts for WM_COMMAND, which does not get it. The facts are a
        // local of TakeSaverArguments and stay valid because the dialog is modal.
        SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(lParam));
        std::string title = std::string(facts.Name) + " screensaver";
        SetWindowTextA(dialog, title.c_str());
        SaverSettings settings = ReadSaverSettings(facts.Name);
        HWND warm = GetDlgItem(dialog, VELORIN_SAVER_WARM);
        if (facts.TakesDesign) {
            CheckDlgButton(dialog, VELORIN_SAVER_WARM, settings.Warm ? BST_CHECKED : BST_UNCHECKED);
        } else {
            // velorin1 has one design.
            ShowWindow(warm, SW_HIDE);
            EnableWindow(warm, FALSE);
        }
        HWND scale = GetDlgItem(dialog, VELORIN_SAVER_SCALE);
        // The box's index serves as Scale, so the box must keep the names in the order they are
        // added.
        for (const char* name : ScaleNames)
            SendMessageA(scale, CB_ADDSTRING, 0, LPARAM(name));
        SendMessageW(scale, CB_SETCURSEL, WPARAM(settings.Scale), 0);
        return TRUE; // the focus on the first control
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const DialogFacts& facts = *reinterpret_cast<const DialogFacts*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // Starting from the stored settings keeps Warm as it was for a program without the
            // design choice, and keeps the scaling when nothing is selected (CB_GETCURSEL then
            // gives -1).
            SaverSettings settings = ReadSaverSettings(facts.Name);
            if (facts.TakesDesign)
                settings.Warm = IsDlgButtonChecked(dialog, VELORIN_SAVER_WARM) == BST_CHECKED;
            LRESULT chosen = SendDlgItemMessageW(dialog, VELORIN_SAVER_SCALE, CB_GETCURSEL, 0, 0);
            if (chosen >= 0 && chosen < LRESULT(std::size(ScaleNames)))
                settings.Scale = int(chosen);
            if (!WriteSaverSettings(facts.Name, settings))
                MessageBoxA(dialog, "The settings could not be saved in the registry.", facts.Name, MB_ICONERROR);
            // The dialog closes even when saving failed, once the message has been dismissed.
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// "123", "0x7b": a window handle as Windows writes it (decimal) or in hex; 0 where neither.
uintptr_t ParseHandle(const char* text)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 0);
    // The number must reach the end of the text: "123" is taken, "123x" gives 0.
    return *end == '\0' ? uintptr_t(value) : 0;
}

} // namespace

void TakeSaverArguments(int& argc, char**& argv, const char* name, bool takesDesign)
{
    // A screensaver's command line has at most the program, a switch and a window handle.
    if (!RunsAsScr() || argc > 3)
        return;
    // Windows writes the switch with a slash, some callers with a hyphen; "/p:123" and "/p 123".
    const char* first = argc > 1 ? argv[1] : "/c";
    // One letter, then the end or a colon: "/s" and "/p:123" pass, while an option such as
    // "--scale=sharp" is left to the platform.
    if ((first[0] != '/' && first[0] != '-') || !first[1] || (first[2] != '\0' && first[2] != ':'))
        return;
    // Setting bit 0x20 lowers a letter: 'S' (0x53) becomes 's' (0x73).
    char kind = char(first[1] | 0x20);
    // "/p:123" has its value from the fourth character on, "/p 123" in argv[2]. With neither, the
    // null becomes handle 0 in ParseHandle.
    const char* value = first[2] == ':' ? first + 3 : argc > 2 ? argv[2] : nullptr;
    if (kind != 's' && kind != 'p' && kind != 'c')
        return;
    if (kind == 'c') {
        DialogFacts facts{name, takesDesign};
        HWND owner = HWND(ParseHandle(value));
        // A handle that is no window does not stop the dialog; it opens without an owner.
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELORIN_SAVER_DIALOG),
                        owner && IsWindow(owner) ? owner : nullptr, DialogProcedure, LPARAM(&facts));
        std::exit(0);
    }
    if (kind == 'p') {
        Saver.Parent = ParseHandle(value);
        if (!Saver.Parent || !IsWindow(HWND(Saver.Parent)))
            std::exit(0);
        Saver.Kind = SaverKind::Preview;
    } else {
        Saver.Kind = SaverKind::Full;
    }
    SaverSettings settings = ReadSaverSettings(name);
    // Static, like the array below, because argv points to them after the return.
    static std::string scale;
    scale = std::string("--scale=") + ScaleNames[settings.Scale];
    // Room for the program's name, three options at most and the closing null: with "--warm",
    // count is 4 and the null goes into the last slot.
    static char* arguments[5];
    int count = 0;
    arguments[count++] = argv[0];
    arguments[count++] = const_cast<char*>("--backend=window");
    arguments[count++] = scale.data();
    if (takesDesign && settings.Warm)
        arguments[count++] = const_cast<char*>("--warm");
    arguments[count] = nullptr;
    argc = count;
    argv = arguments;
}
