#include "platform/window/record_key.h"

#include "platform/window/window_record.h"

namespace {

// The R of a Ctrl+Alt+R is down: its release is ours too.
bool KeyTaken = false;

} // namespace

bool TakeRecordKey(const SDL_KeyboardEvent& key)
{
    if (key.keysym.scancode != RecordKey)
        return false;
    if (key.type == SDL_KEYUP) {
        bool taken = KeyTaken;
        KeyTaken = false;
        return taken;
    }
    if (!(key.keysym.mod & KMOD_CTRL) || !(key.keysym.mod & KMOD_ALT))
        return false;
    if (!key.repeat && !KeyTaken)
        ToggleWindowRecording();
    KeyTaken = true;
    return true;
}
