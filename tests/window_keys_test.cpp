// The window's own keys: their names (the lock keys' vocabulary with modifiers), the refusals,
// one use for each key, and which events are theirs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/window/lock_keys.h"
#include "platform/window/window_settings.h"

namespace {

// Modifiers are read in upper or lower case and in either order: "Ctrl+Alt+R" and "ALT+ctrl+r"
// both give the R scancode with the same two flags. "Enter" and "return" fill AlsoKey with the
// keypad's Enter, while "Keypad Enter" names that one key alone and leaves AlsoKey unknown.
TEST(WindowKeys, NamesTakeModifiersBeforeTheLockKeysVocabulary)
{
    // "none" and the empty name are accepted and mean no key at all, so they expect the same
    // unknown scancodes as a refused name; only the error text tells the two apart.
    struct Case {
        const char* Name;
        SDL_Scancode Key;
        SDL_Scancode AlsoKey;
        uint8_t Modifiers;
        const char* Refused; // what the message says; empty: taken
    } cases[] = {
        {"Alt+Enter", SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, WindowKeyAlt, ""},
        {"alt+return", SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, WindowKeyAlt, ""},
        {"PrintScreen", SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"Ctrl+Alt+R", SDL_SCANCODE_R, SDL_SCANCODE_UNKNOWN, WindowKeyCtrl | WindowKeyAlt, ""},
        {"ALT+ctrl+r", SDL_SCANCODE_R, SDL_SCANCODE_UNKNOWN, WindowKeyCtrl | WindowKeyAlt, ""},
        {"Shift+F9", SDL_SCANCODE_F9, SDL_SCANCODE_UNKNOWN, WindowKeyShift, ""},
        {"F11", SDL_SCANCODE_F11, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"PgUp", SDL_SCANCODE_PAGEUP, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"Ctrl+Keypad 5", SDL_SCANCODE_KP_5, SDL_SCANCODE_UNKNOWN, WindowKeyCtrl, ""},
        {"Keypad Enter", SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"none", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, ""},
        {"Ctrl+", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "--record-key: unknown key 'Ctrl+'"},
        {"Ctrl+Alt", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "'Ctrl+Alt' cannot be the window's key"},
        {"Right Ctrl", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "cannot be the window's key"},
        {"Ctrl+Pause", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "cannot be the window's key"},
        {"Hyper+R", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "unknown key 'Hyper+R'"},
        {"Ctrl+NoSuchKey", SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0, "unknown key 'Ctrl+NoSuchKey'"},
    };
    for (const Case& c : cases) {
        WindowKey key;
        // No row expects F1, so a call that returned without writing the key would fail here, on a
        // refusal and on "none" alike.
        key.Key = SDL_SCANCODE_F1;
        std::string error = ResolveWindowKey("--record-key", c.Name, key);
        // An empty fragment needs its own branch: find("") succeeds at position 0 in any string,
        // so the search below would let an unexpected error pass.
        if (*c.Refused == '\0') {
            EXPECT_EQ(error, "") << c.Name;
        } else {
            EXPECT_NE(error.find(c.Refused), std::string::npos) << c.Name << ": " << error;
            // Most fragments leave out the option's name, so the prefix is checked apart from
            // them.
            EXPECT_TRUE(error.starts_with("--record-key: ")) << error;
        }
        // These hold after a refusal too: "Ctrl+NoSuchKey" must not leave the Ctrl flag behind
        // from the part that was understood.
        EXPECT_EQ(key.Key, c.Key) << c.Name;
        EXPECT_EQ(key.AlsoKey, c.AlsoKey) << c.Name;
        EXPECT_EQ(key.Modifiers, c.Modifiers) << c.Name;
    }
}

// Two uses clash by scancode, whatever their modifiers: "PrintScreen" is refused beside
// "Ctrl+PrintScreen". Both scancodes of Enter count, so "Alt+Enter" and "Keypad Enter" clash
// whichever comes first. The error is put on the later option, in the order fullscreen,
// screenshot, record, but "none" may be given to all three.
TEST(WindowKeys, EachKeyHasOneUse)
{
    struct Case {
        const char* Fullscreen;
        const char* Screenshot;
        const char* Record;
        const char* Num;
        const char* Scroll;
        const char* Refused; // empty: taken
    } cases[] = {
        {"Alt+Enter", "PrintScreen", "Ctrl+Alt+R", "", "", ""},
        {"F11", "F12", "F10", "Return", "PrintScreen", "'Return' cannot stand in"},
        {"F11", "F9", "F10", "Menu", "F8", ""},
        {"none", "none", "none", "", "", ""},
        {"F9", "F9", "none", "", "", "--screenshot-key: 'F9' is the key of --fullscreen-key ('F9') already"},
        {"Alt+Enter", "Ctrl+PrintScreen", "PrintScreen", "", "",
         "--record-key: 'PrintScreen' is the key of "
         "--screenshot-key ('Ctrl+PrintScreen') already"},
        {"Alt+Enter", "PrintScreen", "Keypad Enter", "", "",
         "--record-key: 'Keypad Enter' is the key of --fullscreen-key"},
        {"Keypad Enter", "PrintScreen", "Alt+Enter", "", "",
         "--record-key: 'Alt+Enter' is the key of --fullscreen-key"},
        {"F11", "PrintScreen", "Ctrl+Alt+R", "F11", "",
         "--lock-keys: 'F11' cannot stand in for a lock key; it is the key "
         "of --fullscreen-key ('F11')"},
        {"Alt+Enter", "PrintScreen", "Ctrl+Alt+R", "none", "r", "--lock-keys: 'r' cannot stand in"},
        {"Alt+Enter", "Pause", "Ctrl+Alt+R", "", "", "--screenshot-key: 'Pause' cannot be the window's key"},
        {"Alt+Enter", "PrintScreen", "Ctrl+Alt+R", "F7", "F7", "both Num Lock and Scroll Lock"},
    };
    for (const Case& c : cases) {
        // Every row overwrites all five names, so the defaults play no part until the check after
        // the loop.
        WindowSettings settings;
        settings.FullscreenKey = c.Fullscreen;
        settings.ScreenshotKey = c.Screenshot;
        settings.RecordKey = c.Record;
        settings.NumLockKey = c.Num;
        settings.ScrollLockKey = c.Scroll;
        WindowKeys keys;
        std::string error = ResolveWindowKeys(settings, keys);
        if (*c.Refused == '\0')
            EXPECT_EQ(error, "") << c.Fullscreen << " " << c.Screenshot << " " << c.Record;
        else
            EXPECT_NE(error.find(c.Refused), std::string::npos) << error;
    }
    WindowKeys keys;
    ASSERT_EQ(ResolveWindowKeys(WindowSettings{}, keys), "");
    EXPECT_EQ(keys.Fullscreen.Key, SDL_SCANCODE_RETURN);
    EXPECT_EQ(keys.Screenshot.Key, SDL_SCANCODE_PRINTSCREEN);
    EXPECT_EQ(keys.Record.Key, SDL_SCANCODE_R);
    EXPECT_EQ(keys.NumLock, SDL_SCANCODE_UNKNOWN);
}

// mod is the state of the modifiers at the moment of this event, so a release can carry fewer of
// them than its press did.
SDL_KeyboardEvent Event(bool down, SDL_Scancode code, uint16_t mod, bool repeat = false)
{
    SDL_KeyboardEvent event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.keysym.scancode = code;
    event.keysym.mod = mod;
    event.repeat = repeat;
    return event;
}

// A key's press with its modifiers (or more) acts once; its repeats and release are the
// window's too; other presses of the key are the PC's.
TEST(WindowKeys, EventsOfAWindowKey)
{
    WindowKey fullscreen;
    ASSERT_EQ(ResolveWindowKey("--fullscreen-key", "Alt+Enter", fullscreen), "");
    using E = WindowKeyEvent;
    // The steps share one WindowKey and their order matters: the same release of Enter is Taken
    // while its press is held and NotMine when it comes again. Either Alt will do, and an extra
    // Ctrl does not hinder. With both Enters down, each one's release is Taken by itself.
    struct Step {
        SDL_KeyboardEvent Event;
        WindowKeyEvent Is;
    } steps[] = {
        {Event(true, SDL_SCANCODE_RETURN, KMOD_NONE), E::NotMine},
        {Event(false, SDL_SCANCODE_RETURN, KMOD_NONE), E::NotMine},
        {Event(true, SDL_SCANCODE_RETURN, KMOD_LALT), E::Act},
        {Event(true, SDL_SCANCODE_RETURN, KMOD_LALT, true), E::Taken},
        // Alt let go while Enter is held: the Enter is still the window's.
        {Event(true, SDL_SCANCODE_RETURN, KMOD_NONE, true), E::Taken},
        {Event(false, SDL_SCANCODE_RETURN, KMOD_NONE), E::Taken},
        {Event(false, SDL_SCANCODE_RETURN, KMOD_NONE), E::NotMine},
        // The keypad's Enter is an Enter too, held apart from the other.
        {Event(true, SDL_SCANCODE_KP_ENTER, KMOD_RALT | KMOD_LCTRL), E::Act},
        {Event(true, SDL_SCANCODE_RETURN, KMOD_RALT), E::Act},
        {Event(false, SDL_SCANCODE_KP_ENTER, KMOD_NONE), E::Taken},
        {Event(false, SDL_SCANCODE_RETURN, KMOD_NONE), E::Taken},
        {Event(true, SDL_SCANCODE_A, KMOD_LALT), E::NotMine},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(TakeWindowKey(fullscreen, steps[i].Event), steps[i].Is) << "step " << i;

    WindowKey record;
    ASSERT_EQ(ResolveWindowKey("--record-key", "Ctrl+Alt+R", record), "");
    // Ctrl alone is not enough, and this press must not count as held: the next one, with Alt and
    // Shift added, still acts.
    EXPECT_EQ(TakeWindowKey(record, Event(true, SDL_SCANCODE_R, KMOD_LCTRL)), E::NotMine);
    EXPECT_EQ(TakeWindowKey(record, Event(true, SDL_SCANCODE_R, KMOD_LCTRL | KMOD_LALT | KMOD_SHIFT)), E::Act);
    EXPECT_EQ(TakeWindowKey(record, Event(false, SDL_SCANCODE_R, KMOD_NONE)), E::Taken);

    WindowKey none;
    ASSERT_EQ(ResolveWindowKey("--screenshot-key", "none", none), "");
    // A key set to "none" holds the unknown scancode, which a plain comparison would match with
    // this event; it must still take nothing.
    EXPECT_EQ(TakeWindowKey(none, Event(true, SDL_SCANCODE_UNKNOWN, KMOD_NONE)), E::NotMine);
    EXPECT_EQ(TakeWindowKey(none, Event(true, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE)), E::NotMine);
}

} // namespace
