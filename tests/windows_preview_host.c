/* Test helper for the Windows build: a top-level window, titled "preview-host", standing in for
 * the Screen Saver Settings dialog's preview. It prints its window handle in decimal on a line
 * of standard output; a line "resize" on standard input makes its client area 400 x 300 (from
 * 240 x 180), a line "child" prints the client size of its first child window ("none" where it has
 * none), and the end of standard input destroys the window and ends the helper. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

#define RESIZE (WM_APP + 1)

static HWND host;

static void SetClientSize(int width, int height)
{
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    SetWindowPos(host, NULL, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
}

static DWORD WINAPI ReadCommands(LPVOID unused)
{
    (void)unused;
    char line[64];
    while (fgets(line, sizeof line, stdin))
        if (strncmp(line, "resize", 6) == 0) {
            PostMessageW(host, RESIZE, 0, 0);
        } else if (strncmp(line, "child", 5) == 0) {
            HWND child = FindWindowExW(host, NULL, NULL, NULL);
            RECT area = {0};
            if (child && IsWindowVisible(child) && GetClientRect(child, &area))
                printf("%ld %ld\n", area.right, area.bottom);
            else
                printf("none\n");
            fflush(stdout);
        }
    PostMessageW(host, WM_CLOSE, 0, 0);
    return 0;
}

static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RESIZE) {
        SetClientSize(400, 300);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int main(void)
{
    WNDCLASSW windowClass = {0};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszClassName = L"preview-host";
    RegisterClassW(&windowClass);
    host = CreateWindowExW(0, L"preview-host", L"preview-host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 100,
                           100, NULL, NULL, windowClass.hInstance, NULL);
    SetClientSize(240, 180);
    ShowWindow(host, SW_SHOW);
    printf("%llu\n", (unsigned long long)(UINT_PTR)host);
    fflush(stdout);
    CreateThread(NULL, 0, ReadCommands, NULL, 0, NULL);
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
