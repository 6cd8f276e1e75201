/*
 * Ties the shared recording functions to SDL's keyboard events: the key kept at preparation is
 * matched against each event, and its press toggles the recording.
 */
#include "platform/window/window_record.h"

namespace {

WindowKey RecordKey;

} // namespace

void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder, const WindowKey& key)
{
    RecordKey = key;
    PrepareWindowRecording(settings, folder);
}

bool TakeRecordKey(const SDL_KeyboardEvent& key)
{
    // The key's release counts as taken too, so it is swallowed although it toggles nothing.
    WindowKeyEvent event = TakeWindowKey(RecordKey, key);
    if (event == WindowKeyEvent::Act)
        ToggleWindowRecording();
    return event != WindowKeyEvent::NotMine;
}
