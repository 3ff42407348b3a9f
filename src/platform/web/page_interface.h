// Every function that crosses between the program and the page's JavaScript, both ways: the page's
// side (web_library.js) that the program calls, and the program's side that the page (web/site/page/,
// web_library.js) calls; and the numbers they pass, which the program hands the page as it starts
// (ravonik_page_numbers). The backend's JavaScript reaches the rest of the page, its layout
// included, through one object, `ravonikPage` (web/site/page/), never through hooks on the module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravonik {

// What the page's controls do at each moment, as the page is told it (ravonik_page_phase): while
// the game waits for a button (the title, the game-over wait) a tap on the picture starts a game;
// during a race "End game" ends it; "Quit" quits while the player's program runs. After the
// program's end or a watched recording's, a tap starts the player's program again.
enum class PagePhase { kWaiting = 0, kRacing = 1, kWatching = 2, kEnded = 3, kWatchEnded = 4 };

}  // namespace ravonik

extern "C" {

// ---- The page's side, called by the program (web_library.js). ----

// The numbers the page and the program pass each other, as JSON, handed once as the program
// starts: the phases (PagePhase), a finger's phases (WebBackend::TouchPhase), the buttons a click
// of the page's controls gives, and the speaker's pulse, ramp and level (platform/tone_synth.h).
void ravonik_page_numbers(const char* numbers);

// The canvas: open (1) or not (0), back to text mode, and `count` rectangles of the 640x480 RGBA
// pixels put on it, each as x, y, width and height in `parts`.
int ravonik_canvas_open(const char* selector, const char* area_selector);
void ravonik_canvas_close();
void ravonik_canvas_put(const std::uint32_t* pixels, const int* parts, int count);

// Waits for the page's next refresh, for at most about `milliseconds`: the moment the refresh
// began, on the clock of performance.now() in milliseconds, with the program running on in its
// animation callback; or -1 when the time ran out first.
double ravonik_wait_refresh(unsigned milliseconds);
// Waits until ravonik_news is called, for at most about `milliseconds`. ravonik_news, called
// from an event's handling, ends that wait once the event is over; called while nothing waits, it
// does nothing.
void ravonik_wait_news(unsigned milliseconds);
// Waits about `milliseconds`, and while the page is hidden until it shows again.
void ravonik_sleep(unsigned milliseconds);
void ravonik_news();

// The speaker on the page's audio clock.
double ravonik_audio_rate();
double ravonik_audio_time();
double ravonik_tone_quiet_from();
void ravonik_tone_on(unsigned hertz, double at, double moment);
void ravonik_tone_off(double at);
// A watched recording sounds as the game does; the player chose it with a click or a drop.
void ravonik_start_audio();

// The text console, standard output, diagnostics, and the program's end with its status.
void ravonik_write_console(const char* text, std::size_t length);
void ravonik_write_stdout(const char* text, std::size_t length);
void ravonik_write_diagnostic(const char* text, std::size_t length);
void ravonik_report_end(int status);

// The mouse driver's calls, for the page's tests and probes.
void ravonik_mouse_reset();
void ravonik_mouse_read(unsigned buttons, unsigned x, unsigned y);

// The SHA-256 the page took of a data file, as 64 hexadecimal digits and a terminating zero in
// `hex`: 1 when the file was loaded, 0 when it is missing, -1 when the page takes no digests.
int ravonik_data_sha256(const char* name, char* hex);
// Whether the page keeps the game's trace (the address asks for it with "?trace").
int ravonik_trace_wanted();
// A run begins (a fresh text area and this status), a line of the page's own in the text area,
// and what the page's controls do now (a PagePhase).
void ravonik_run_start(const char* status);
void ravonik_page_message(const char* text);
void ravonik_page_phase(int phase);
// Whether the page is played by touch: its words are then for a finger.
int ravonik_played_by_touch();

// ---- The program's side, called by the page. ----

// The picture's place in full screen on a desktop (platform/web/web_backend.cpp).
const int* ravonik_place_picture(int width, int height);
// A finger on the picture, the mouse's raw moves (before the next refresh's mouse events), and a
// click of the page's own controls (platform/web/web_backend.cpp).
void ravonik_touch(int phase, double id, double x, double y);
void ravonik_pointer_moved(int x, int y);
void ravonik_click(int buttons);

// The page's session (main/page_session.cpp): the recording and the trace so far, and a
// recording to watch: room for its bytes, then the check that takes it or says why not.
const char* ravonik_recording_text();
const char* ravonik_trace_text();
char* ravonik_watch_buffer(std::size_t size);
const char* ravonik_watch(const char* name);
// The refusal of a file too long to be a recording, naming the line the limit falls on.
const char* ravonik_refuse_long_recording(const char* name, int line);
}
