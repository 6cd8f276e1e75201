/* Test helper for the Windows build: starts Windows' own loop that moves or sizes a window, the
 * loop that a drag of its title bar or its border runs inside DefWindowProc, by posting the
 * system command SC_MOVE (or with the argument "size", SC_SIZE) to the first window of the class
 * velorin-window: the keyboard's move and size, in which the arrow keys move the window or its
 * border and Enter or Esc ends the loop. Exit code 0 once posted, 1 where there is no such window. */
#include <windows.h>
#include <string.h>

int main(int argc, char** argv)
{
    WPARAM command = argc > 1 && strcmp(argv[1], "size") == 0 ? SC_SIZE : SC_MOVE;
    HWND window = FindWindowW(L"velorin-window", NULL);
    if (!window)
        return 1;
    return PostMessageW(window, WM_SYSCOMMAND, command, 0) ? 0 : 1;
}
