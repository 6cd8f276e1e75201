#include "platform/web/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/bios_keyboard.h"
#include "platform/pc/console.h"
#include "platform/pc/dos.h"
#include "platform/pc/frame_clock.h"
#include "platform/pc/host.h"
#include "platform/pc/machine.h"
#include "platform/pc/random.h"
#include "platform/pc/scan_codes.h"
#include "platform/pc/vga.h"
#include "platform/script/script.h"
#include "platform/script/script_clock.h"
#include "platform/web/key_codes.h"
#include "platform/web/query.h"

// The page's side (platform/web/page/velorin-page.js, the object VelorinPage).
EM_JS(void, PagePutFrame, (const uint8_t* rgba, int bytes), { VelorinPage.putFrame(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, PageCapture, (uint32_t frame, const uint8_t* rgba, int bytes), {
    VelorinPage.capture(frame, HEAPU8.subarray(rgba, rgba + bytes));
});
EM_JS(void, PageShowPicture, (int shown), { VelorinPage.showPicture(shown != 0); });
EM_JS(void, PageConsole, (const char* bytes, size_t count), { VelorinPage.console(HEAPU8.slice(bytes, bytes + count)); });
EM_JS(void, PageLocks, (int flags), { VelorinPage.locks(flags); });
EM_JS(void, PagePrograms, (const char* json), { VelorinPage.programs(JSON.parse(UTF8ToString(json))); });
EM_JS(void, PageStarted, (const char* name), { VelorinPage.started(UTF8ToString(name)); });
EM_JS(void, PageEnded, (int code, uint32_t fellBehind), { VelorinPage.ended(code, fellBehind); });
EM_JS(void, PageFail, (const char* message), { VelorinPage.fail(UTF8ToString(message)); });
// The query's length in UTF-8 (the address's text after its '?'), copied into out if it fits.
EM_JS(int, PageQuery, (char* out, int size), {
    const query = VelorinPage.query();
    const length = lengthBytesUTF8(query);
    if (length < size)
        stringToUTF8(query, out, size);
    return length;
});

namespace {

// A program that never waits (both lock states on) still lets the page run this often.
constexpr uint64_t FreeRunYieldNs = 10'000'000;
constexpr uint64_t FrameNs = NsPerSecond / FramesPerSecond;
constexpr int FrameBytes = FramePixels * 4;

struct WebState {
    double OriginMs = 0;
    uint64_t LastNow = 0;
    // The script's clock, as the headless backend's virtual clock would stand: the ends of
    // the program's sleeps and a poll's charge for each read of the data area, never ahead of
    // the browser's. Script events and captures come when it passes them.
    ScriptClock Script;
    uint64_t LastYield = 0;
    // Sleeps begun more than a frame behind the script's clock (a busy or hidden page): each
    // time, the program passed over frames that the headless backend would have shown.
    uint32_t FellBehind = 0;
    const WebProgram* Running = nullptr;
    bool Ended = false;
    int ShownLocks = -1;
    uint8_t Dac[DacBytes] = {};       // the presenter's last whole palette
    uint8_t Pixels[FramePixels] = {};
    uint8_t Rgba[FrameBytes] = {};
};
WebState State;

uint64_t BrowserNow()
{
    double ns = (emscripten_get_now() - State.OriginMs) * 1e6;
    uint64_t now = ns > 0 ? uint64_t(ns) : 0;
    if (now < State.LastNow)
        now = State.LastNow;
    State.LastNow = now;
    return now;
}

// The frame buffer through the DAC as the page's canvas takes it (RGBA bytes), in State.Rgba.
void ConvertFrameToRgba()
{
    SnapshotPixels(State.Pixels);
    SnapshotDac(State.Dac);
    uint8_t colours[256][4];
    for (int i = 0; i < 256; ++i) {
        colours[i][0] = ExpandIntensity(State.Dac[3 * i]);
        colours[i][1] = ExpandIntensity(State.Dac[3 * i + 1]);
        colours[i][2] = ExpandIntensity(State.Dac[3 * i + 2]);
        colours[i][3] = 255;
    }
    uint8_t* out = State.Rgba;
    for (int i = 0; i < FramePixels; ++i, out += 4) {
        const uint8_t* colour = colours[State.Pixels[i]];
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = colour[3];
    }
}

void ShowLocks(uint8_t flags)
{
    if (State.ShownLocks != flags) {
        State.ShownLocks = flags;
        PageLocks(flags);
    }
}

void Stroke(const ScriptEvent& event)
{
    for (const KeyStroke& stroke : EventStrokes(event))
        KeyboardInterrupt(stroke.Scan, stroke.Extended, stroke.Released);
    ShowLocks(ReadLockFlags());
}

void Capture(uint64_t frame, bool)
{
    if (!GraphicsModeActive())
        return;
    ConvertFrameToRgba();
    PageCapture(uint32_t(frame), State.Rgba, FrameBytes);
}

// The page takes no frames of its own accord: the script's captures alone.
constexpr ScriptHandlers Handlers = {Stroke, Capture, nullptr};

void PageSleepUntil(uint64_t ns)
{
    uint64_t now = BrowserNow();
    if (now > State.Script.Now + FrameNs)
        ++State.FellBehind;
    for (; now < ns; now = BrowserNow()) {
        emscripten_sleep(unsigned((ns - now + 999'999) / 1'000'000));
        State.LastYield = BrowserNow();
    }
    // The browser's clock has reached ns, so the script's clock may.
    AdvanceScriptTo(State.Script, ns, Handlers);
}

void PagePoll()
{
    uint64_t now = BrowserNow();
    uint64_t charged = State.Script.Now + PollCostNs;
    AdvanceScriptTo(State.Script, charged < now ? charged : now, Handlers);
    if (now - State.LastYield >= FreeRunYieldNs) {
        emscripten_sleep(0);
        State.LastYield = BrowserNow();
    }
}

void EnterPicture() { PageShowPicture(1); }
void LeavePicture() { PageShowPicture(0); }
void LocksWritten(uint8_t flags) { ShowLocks(flags); }

void EndRun(int code)
{
    State.Ended = true;
    PageEnded(code, State.FellBehind);
    // Unwinds the program's stack; the page's events still reach the runtime.
    emscripten_exit_with_live_runtime();
}

void ConsoleToPage(const char* bytes, size_t count) { PageConsole(bytes, count); }

EM_BOOL PresentFrame(double, void*)
{
    if (State.Ended)
        return EM_FALSE;
    if (GraphicsModeActive()) {
        ConvertFrameToRgba();
        PagePutFrame(State.Rgba, FrameBytes);
    }
    return EM_TRUE;
}

EM_BOOL TakeKey(int eventType, const EmscriptenKeyboardEvent* event, void*)
{
    uint8_t scan = 0;
    bool extended = false;
    if (State.Ended || !BrowserCodeToPc(event->code, scan, extended))
        return EM_FALSE;
    KeyboardInterrupt(scan, extended, eventType == EMSCRIPTEN_EVENT_KEYUP);
    ShowLocks(ReadLockFlags());
    // The PC has the key either way; the browser keeps its shortcuts (Ctrl+R, Ctrl+W, ...).
    bool browserShortcut = event->metaKey || (event->ctrlKey && !(scan == PauseCode && extended));
    return browserShortcut ? EM_FALSE : EM_TRUE;
}

// A window that loses the focus hears no key releases: the shift keys let go.
EM_BOOL LetGoOfShifts(int, const EmscriptenFocusEvent*, void*)
{
    if (State.Ended)
        return EM_FALSE;
    constexpr KeyStroke Shifts[] = {{LeftShiftCode, false, true}, {RightShiftCode, false, true},
                                    {CtrlCode, false, true},      {CtrlCode, true, true},
                                    {AltCode, false, true},       {AltCode, true, true}};
    for (const KeyStroke& stroke : Shifts)
        KeyboardInterrupt(stroke.Scan, stroke.Extended, stroke.Released);
    return EM_FALSE;
}

void PageKey(ScriptAction action, KeyChord chord)
{
    if (State.Ended || !State.Running)
        return;
    ScriptEvent event;
    event.Action = action;
    event.Chord = chord;
    Stroke(event);
}

// text as a JSON string; null as null.
std::string JsonString(const char* text)
{
    if (!text)
        return "null";
    std::string json = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            json += '\\';
            json += *c;
        } else if (uint8_t(*c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(*c)));
            json += escape;
        } else {
            json += *c;
        }
    }
    return json + '"';
}

// The programs' facts as the page takes them: an array of objects, one per program, each
// field of ProgramFacts under its name in the page's spelling (name, summary, details,
// argument, argumentChooses, anyKeyEnds), and isDefault on the one that runs where the query
// names none.
std::string ProgramsJson(std::span<const WebProgram> programs, const ProgramFacts& defaultProgram)
{
    std::string json = "[";
    for (const WebProgram& program : programs) {
        const ProgramFacts& facts = *program.Facts;
        json += json.size() > 1 ? "," : "";
        json += "{\"name\":" + JsonString(facts.Name) + ",\"summary\":" + JsonString(facts.Summary) +
                ",\"details\":" + JsonString(facts.Details) + ",\"argument\":" + JsonString(facts.Argument) +
                ",\"argumentChooses\":" + JsonString(facts.ArgumentChooses) +
                ",\"anyKeyEnds\":" + (facts.AnyKeyEnds ? "true" : "false") +
                ",\"isDefault\":" + (&facts == &defaultProgram ? "true" : "false") + "}";
    }
    return json + "]";
}

[[noreturn]] void FailPage(const std::string& message)
{
    State.Ended = true;
    PageFail(message.c_str());
    emscripten_exit_with_live_runtime();
}

// The program of the query, with its settings in the PC; a bad query fails the page.
const WebProgram& TakeQuery(std::span<const WebProgram> programs, const ProgramFacts& defaultProgram)
{
    // Measured first: a query over the limit is never copied into the program's memory.
    int length = PageQuery(nullptr, 0);
    if (std::string error = CheckQueryLength(size_t(length)); !error.empty())
        FailPage(error);
    std::string text(size_t(length) + 1, '\0');
    PageQuery(text.data(), int(text.size()));
    text.resize(size_t(length));
    std::vector<std::string_view> names;
    for (const WebProgram& program : programs)
        names.push_back(program.Facts->Name);
    size_t defaultIndex = 0;
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].Facts == &defaultProgram)
            defaultIndex = i;
    WebQueryParse parsed = ParseWebQuery(text, names, defaultIndex);
    if (!parsed.Error.empty())
        FailPage(parsed.Error);

    const WebProgram& chosen = programs[parsed.Query.Program];
    // The warm design is the program's own argument, as on its command line.
    bool warm = parsed.Query.Warm && TakesDesign(*chosen.Facts);
    std::string argument0;
    std::string argument1 = warm ? chosen.Facts->Argument : "";
    char* arguments[] = {argument0.data(), argument1.data()};
    SetCommandTail(warm ? 2 : 1, arguments);
    if (parsed.Query.Seeded)
        SetSeed(true, parsed.Query.Seed);
    State.Script.Events = std::move(parsed.Query.Events);
    State.Script.CaptureFrames = std::move(parsed.Query.CaptureFrames);
    return chosen;
}

} // namespace

// The page's controls (velorin-page.js).
extern "C" {

// The rotation (0) or drawing (1) toggle: the lock key pressed and let go.
EMSCRIPTEN_KEEPALIVE void VelorinToggleLock(int drawing)
{
    PageKey(drawing ? ScriptAction::ScrollLock : ScriptAction::NumLock,
            {drawing ? ScrollLockCode : NumLockCode, false, 0});
}

// A tap on the picture: any key for the programs that end on one (Space), nothing for others.
EMSCRIPTEN_KEEPALIVE void VelorinTap()
{
    if (State.Running && State.Running->Facts->AnyKeyEnds)
        PageKey(ScriptAction::Key, {SpaceCode, false, 0});
}

// An on-screen key of the page: the key of set 1 make code scan (not extended) pressed and let go.
EMSCRIPTEN_KEEPALIVE void VelorinKey(int scan) { PageKey(ScriptAction::Key, {uint8_t(scan), false, 0}); }

// The page's Ctrl-Break button: Ctrl held around the Pause key, as the keyboard sends Break.
EMSCRIPTEN_KEEPALIVE void VelorinBreak() { PageKey(ScriptAction::CtrlBreak, {PauseCode, true, CtrlModifier}); }

// How often the program has fallen more than a frame behind the clock so far.
EMSCRIPTEN_KEEPALIVE uint32_t VelorinFellBehind() { return State.FellBehind; }

} // extern "C"

void RunWebPage(std::span<const WebProgram> programs, const ProgramFacts& defaultProgram)
{
    ResetPc();
    PagePrograms(ProgramsJson(programs, defaultProgram).c_str());
    const WebProgram& program = TakeQuery(programs, defaultProgram);
    SetProgramName(program.Facts->Name);
    ConsoleSink = ConsoleToPage;
    ConsoleColour = true;

    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, TakeKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, TakeKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, LetGoOfShifts);
    emscripten_request_animation_frame_loop(PresentFrame, nullptr);

    InstallHost({BrowserNow, PageSleepUntil, PagePoll, EnterPicture, LeavePicture, EndRun, LocksWritten});
    State.Running = &program;
    PageStarted(program.Facts->Name);
    ShowLocks(ReadLockFlags());
    // The PC's clock starts with the program, as the headless backend's does.
    State.OriginMs = emscripten_get_now();
    program.MainProcedure();
    ExitProgram(0);
}
