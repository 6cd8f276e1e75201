// The SDL window's record key (--record-key, Ctrl+Alt+R unless the settings say otherwise:
// Ctrl+Alt with the function keys would be the custom of emulators, but Linux desktops keep
// those for switching consoles); the recordings themselves are window_recording.h's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "platform/record/record.h"
#include "platform/window/lock_keys.h"
#include "platform/window/window_recording.h"

// PrepareWindowRecording (window_recording.h) with the record key.
void PrepareWindowRecording(const RecordSettings& settings, const std::string& folder, const WindowKey& key);

// The record key starts a recording or stops the one under way (ToggleWindowRecording). True
// when the event was the platform's: the press, or the release of its key.
bool TakeRecordKey(const SDL_KeyboardEvent& key);
