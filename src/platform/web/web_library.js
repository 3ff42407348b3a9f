// The JavaScript half of the web backend (`WebBackend`, its state and handlers): the canvas, the
// speaker's square wave, fingers on the picture; and what is handed to the rest of the page,
// through the page's one object, `ravonikPage` (web/site/page/), which also holds the numbers the
// program hands the page as it starts. The program's calls on these are declared in
// page_interface.h.
var RavonikWebLibrary = {
  $WebBackend: {
    canvas: null,
    pointerArea: null,
    context: null,
    // An ImageData over the backend's pixel buffer, made again if the wasm memory is replaced.
    image: null,
    imageMemory: null,
    imagePointer: 0,
    audio: null,
    // Ends the polling turn that waits for news, while one does.
    newsWaiting: null,

    // The speaker: one square oscillator that never stops, so its phase runs on through silence and
    // frequency changes, gated by a gain that opens for each switch-on. As in the native speaker,
    // a switch-on sounds for at least a pulse, though the race turns the tone off again
    // microseconds later, and the gate ramps at each switch so that no switch clicks. The program
    // places each switch on the audio clock (at the moment of the game clock it belongs to). The
    // pulse, the ramp and the level are the native speaker's (ravonikPage.numbers.tone).
    // Switch-ons kept in the probe, the latest last.
    TONES_KEPT: 2000,
    // Mouse reads kept in the probe, the latest last, as [number of the read, buttons].
    READS_KEPT: 256,

    // What the page has done, for its tests and measurements: the moment the display opened,
    // presents and the moment of the first one, the mouse driver's resets, its last read and the
    // buttons of the latest reads, the speaker's switch-ons and the game clock's moment of the
    // latest (in milliseconds), the audio clock times and frequencies of the latest ones, and its
    // audio nodes.
    probe: {
      openedMs: -1,
      presents: 0,
      firstPresentMs: -1,
      mouseResets: 0,
      mouse: {reads: 0, buttons: 0, x: 0, y: 0, recent: []},
      toneOns: 0,
      toneMoment: -1,
      lastHertz: 0,
      tones: [],
      audio: null,
    },

    // Browsers start audio only from a user's gesture: the first press on the canvas.
    startAudio: function() {
      var backend = WebBackend;
      if (!backend.audio) {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        var context = new Context();
        var oscillator = context.createOscillator();
        oscillator.type = 'square';
        var gate = context.createGain();
        gate.gain.value = 0;
        oscillator.connect(gate);
        gate.connect(context.destination);
        oscillator.start();
        backend.audio = {context: context, oscillator: oscillator, gate: gate, openedAt: -1, closesAt: 0};
        backend.probe.audio = backend.audio;
      }
      if (backend.audio.context.state === 'suspended') backend.audio.context.resume();
    },

    // The audio runs while the game can sound (a race, a recording watched), and is suspended
    // while the page waits (a game over, the end of the program or of a recording) once what was
    // scheduled has played out: a running audio context costs its thread's work every few
    // milliseconds, sound or none. A press on the picture, or the next race, resumes it.
    // Whether the page waits in this phase (ravonikPage.numbers.phase), as it does before the
    // program tells its first.
    quietIn: function(phase) {
      var phases = ravonikPage.numbers.phase;
      return phase !== phases.racing && phase !== phases.watching;
    },
    suspendTimer: 0,
    phase: null,
    audioForPhase: function(phase) {
      var backend = WebBackend;
      var audio = backend.audio;
      backend.phase = phase;
      clearTimeout(backend.suspendTimer);
      if (!audio) return;
      var context = audio.context;
      if (!backend.quietIn(phase)) {
        if (context.state === 'suspended' && !document.hidden) context.resume();
        return;
      }
      var playing = backend.playOutSeconds(audio) + 0.05;
      backend.suspendTimer = setTimeout(function() {
        if (backend.audio === audio && audio.openedAt < 0 && context.state === 'running') context.suspend();
      }, playing * 1000);
    },

    // How long what is scheduled still sounds: up to the end of the last pulse, and through the
    // output's latency.
    playOutSeconds: function(audio) {
      var context = audio.context;
      return Math.max(0, audio.closesAt - context.currentTime) + (context.baseLatency || 0) +
          (context.outputLatency || 0);
    },

    // A hidden page (another tab in front, the window minimised, the phone's screen off) runs
    // nothing: the program's waits end only once it shows again, so the game stands where it
    // was, as on a machine that was stopped, and its sound is suspended meanwhile. The frames'
    // pace starts afresh from there (a late frame does not catch up), and the game counts its
    // clock in frames, so the hidden time costs the player nothing.
    whenShown: function(run) {
      if (!document.hidden) return run();
      var onChange = function() {
        if (document.hidden) return;
        document.removeEventListener('visibilitychange', onChange);
        run();
      };
      document.addEventListener('visibilitychange', onChange);
    },
    visibilityWatched: false,
    onVisibility: function() {
      var backend = WebBackend;
      var audio = backend.audio;
      if (!audio) return;
      if (document.hidden) {
        clearTimeout(backend.suspendTimer);
        if (audio.context.state === 'running') audio.context.suspend();
      } else if (!backend.quietIn(backend.phase)) {
        audio.context.resume();
      }
    },

    runningAudio: function() {
      var audio = WebBackend.audio;
      return audio && audio.context.state === 'running' ? audio : null;
    },

    onPointerDown: function(event) {
      // Keeps the button's release with the canvas when the pointer leaves it while pressed.
      WebBackend.startAudio();
      try {
        event.target.setPointerCapture(event.pointerId);
      } catch (error) {
        // A pointer the browser no longer tracks: there is nothing to keep.
      }
    },

    // The mouse's moves as soon as they come (where the browser lets a page have them), for the
    // game's pointer: the mouse events wait for the page's next refresh, too late for the frame
    // that reads them to be shown in it. The place is taken as the mouse events give it, in whole
    // CSS pixels of the pointer's area; fingers steer through the touch events alone.
    onRawPointer: function(event) {
      if (event.pointerType !== 'mouse') return;
      var rect = event.currentTarget.getBoundingClientRect();
      _ravonik_pointer_moved((Math.floor(event.clientX) - rect.left) | 0, (Math.floor(event.clientY) - rect.top) | 0);
    },

    onContextMenu: function(event) {
      event.preventDefault();
    },

    // Whether a finger has played on the picture since the page loaded.
    touched: false,

    // Fingers on the picture go to the game's pointer (web_backend.cpp), which moves as on a
    // touchpad. The browser is kept from its own use of them: no scrolling or zooming of the page,
    // and none of the mouse events it would invent when a finger lifts, which the game would take
    // for a click. Sound can start only as a finger lifts: for touch, that is the gesture browsers
    // let start audio.
    // A finger's phase, by its event (named as in ravonikPage.numbers.touch).
    TOUCH_PHASES: {touchstart: 'down', touchmove: 'move', touchend: 'up', touchcancel: 'cancel'},
    onTouch: function(event) {
      var backend = WebBackend;
      var phases = ravonikPage.numbers.touch;
      var phase = phases[backend.TOUCH_PHASES[event.type]];
      if (event.cancelable) event.preventDefault();
      backend.touched = true;
      for (var i = 0; i < event.changedTouches.length; ++i) {
        var touch = event.changedTouches[i];
        _ravonik_touch(phase, touch.identifier, touch.clientX, touch.clientY);
      }
      if (phase === phases.up) backend.startAudio();
    },

    text: function(pointer, length) {
      return UTF8ToString(pointer, length);
    },
  },

  ravonik_canvas_open__deps: ['$WebBackend'],
  ravonik_canvas_open: function(selector, areaSelector) {
    var backend = WebBackend;
    var canvas = document.querySelector(UTF8ToString(selector));
    var context = canvas && canvas.getContext ? canvas.getContext('2d', {alpha: false}) : null;
    if (!context) return 0;
    canvas.width = 640;
    canvas.height = 480;
    context.imageSmoothingEnabled = false;
    context.fillStyle = '#000';
    context.fillRect(0, 0, 640, 480);
    // The pointer's area: the canvas and, in full screen, the black bars around it.
    var area = document.querySelector(UTF8ToString(areaSelector)) || canvas;
    if (backend.pointerArea !== area) {
      area.addEventListener('pointerdown', backend.onPointerDown);
      area.addEventListener('contextmenu', backend.onContextMenu);
      area.addEventListener('pointerrawupdate', backend.onRawPointer);
      Object.keys(backend.TOUCH_PHASES).forEach(function(type) {
        area.addEventListener(type, backend.onTouch, {passive: false});
      });
    }
    if (!backend.visibilityWatched) {
      document.addEventListener('visibilitychange', backend.onVisibility);
      backend.visibilityWatched = true;
    }
    backend.canvas = canvas;
    backend.pointerArea = area;
    backend.context = context;
    backend.probe.openedMs = performance.now();
    Module['probe'] = backend.probe;
    return 1;
  },

  ravonik_canvas_close__deps: ['$WebBackend'],
  ravonik_canvas_close: function() {
    var backend = WebBackend;
    if (!backend.context) return;
    // Text mode: no picture is left on the canvas.
    backend.context.fillStyle = '#000';
    backend.context.fillRect(0, 0, 640, 480);
    ravonikPage.textMode();
  },

  // One present: the parts of the backend's pixel buffer that changed, `count` of them, each as x, y,
  // width and height in `parts`.
  ravonik_canvas_put__deps: ['$WebBackend'],
  ravonik_canvas_put: function(pixels, parts, count) {
    var backend = WebBackend;
    if (!backend.context) return;
    if (!backend.image || backend.imageMemory !== HEAPU8.buffer || backend.imagePointer !== pixels) {
      backend.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 640 * 480 * 4), 640, 480);
      backend.imageMemory = HEAPU8.buffer;
      backend.imagePointer = pixels;
    }
    for (var i = 0, at = parts >> 2; i < count; ++i, at += 4) {
      backend.context.putImageData(backend.image, 0, 0, HEAP32[at], HEAP32[at + 1], HEAP32[at + 2], HEAP32[at + 3]);
    }
    if (backend.probe.presents++ === 0) backend.probe.firstPresentMs = performance.now();
  },

  // The program runs on in the animation callback of the refresh, so that what it draws then is
  // in that refresh's picture; or, when no refresh comes in time, at the time out. A hidden page
  // waits until it shows again.
  ravonik_wait_refresh__deps: ['$WebBackend'],
  ravonik_wait_refresh: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      WebBackend.whenShown(function() {
        var timer = 0;
        var frame = requestAnimationFrame(function(time) {
          clearTimeout(timer);
          wakeUp(time);
        });
        timer = setTimeout(function() {
          cancelAnimationFrame(frame);
          wakeUp(-1);
        }, milliseconds);
      });
    });
  },

  // A wait of the program's for `milliseconds`, which a hidden page makes last until it shows
  // again.
  ravonik_sleep__deps: ['$WebBackend'],
  ravonik_sleep: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      WebBackend.whenShown(function() {
        setTimeout(wakeUp, milliseconds);
      });
    });
  },

  // A polling loop's turn: control is back with the program once news came, after the event
  // that brought it, or at the time out, which a hidden page puts off until it shows again.
  ravonik_wait_news__deps: ['$WebBackend'],
  ravonik_wait_news: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      var backend = WebBackend;
      var timer = 0;
      var done = false;
      var end = function(soon) {
        if (done) return;
        done = true;
        backend.newsWaiting = null;
        clearTimeout(timer);
        if (soon) setTimeout(wakeUp, 0);
        else wakeUp();
      };
      backend.newsWaiting = function() {
        end(true);
      };
      backend.whenShown(function() {
        if (!done) timer = setTimeout(end, milliseconds);
      });
    });
  },

  ravonik_news__deps: ['$WebBackend'],
  ravonik_news: function() {
    if (WebBackend.newsWaiting) WebBackend.newsWaiting();
  },

  ravonik_mouse_reset__deps: ['$WebBackend'],
  ravonik_mouse_reset: function() {
    WebBackend.probe.mouseResets++;
  },

  ravonik_mouse_read__deps: ['$WebBackend'],
  ravonik_mouse_read: function(buttons, x, y) {
    var mouse = WebBackend.probe.mouse;
    mouse.reads++;
    mouse.buttons = buttons;
    mouse.recent.push([mouse.reads, buttons]);
    if (mouse.recent.length > WebBackend.READS_KEPT) mouse.recent.shift();
    mouse.x = x;
    mouse.y = y;
  },

  ravonik_audio_rate__deps: ['$WebBackend'],
  ravonik_audio_rate: function() {
    var audio = WebBackend.runningAudio();
    return audio ? audio.context.sampleRate : 0;
  },

  // How far the page's audio is rendered, on the audio clock. The audio clock's present time runs
  // in steps of the output's buffers; the moment the output plays now, plus the output's
  // latency, runs steadily through the top of those steps.
  ravonik_audio_time__deps: ['$WebBackend'],
  ravonik_audio_time: function() {
    var audio = WebBackend.runningAudio();
    if (!audio) return -1;
    var context = audio.context;
    var rendered = context.currentTime;
    var played = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    if (played && played.performanceTime > 0) {
      var latency = (context.baseLatency || 0) + (context.outputLatency || 0);
      rendered = Math.max(rendered, played.contextTime + (performance.now() - played.performanceTime) / 1000 + latency);
    }
    return rendered;
  },

  // Where the sound scheduled so far has ended on the audio clock; negative while the gate is open.
  ravonik_tone_quiet_from__deps: ['$WebBackend'],
  ravonik_tone_quiet_from: function() {
    var audio = WebBackend.audio;
    if (!audio) return 0;
    return audio.openedAt >= 0 ? -1 : audio.closesAt;
  },

  // A switch-on at audio clock time `at` (negative: no running audio, nothing to schedule), for
  // the moment `moment` of the page's clock (milliseconds).
  ravonik_tone_on__deps: ['$WebBackend'],
  ravonik_tone_on: function(hertz, at, moment) {
    var backend = WebBackend;
    backend.probe.toneMoment = moment;
    backend.probe.toneOns++;
    backend.probe.lastHertz = hertz;
    var audio = backend.runningAudio();
    if (!audio || at < 0) return;
    var tones = backend.probe.tones;
    // `scheduledAt`: where the audio clock stood when the switch was placed; one placed in the past
    // (a page too busy to keep its lead) sounds from the audio thread's next block on instead.
    tones.push({at: at, hertz: hertz, moment: moment, scheduledAt: audio.context.currentTime});
    if (tones.length > backend.TONES_KEPT) tones.splice(0, tones.length - backend.TONES_KEPT);
    var gain = audio.gate.gain;
    var tone = ravonikPage.numbers.tone;
    if (audio.openedAt < 0) {
      if (at < audio.closesAt) {
        // The last pulse has not finished closing: keep it open instead.
        gain.cancelScheduledValues(at);
        gain.setValueAtTime(tone.level, at);
      } else {
        gain.setValueAtTime(0, at);
        gain.linearRampToValueAtTime(tone.level, at + tone.rampMicroseconds / 1e6);
      }
      audio.openedAt = at;
    }
    audio.oscillator.frequency.setValueAtTime(hertz, at);
  },

  ravonik_tone_off__deps: ['$WebBackend'],
  ravonik_tone_off: function(at) {
    var backend = WebBackend;
    var audio = backend.runningAudio();
    if (!audio || audio.openedAt < 0 || at < 0) return;
    var tone = ravonikPage.numbers.tone;
    at = Math.max(at, audio.openedAt + tone.pulseMicroseconds / 1e6);
    var gain = audio.gate.gain;
    gain.setValueAtTime(tone.level, at - tone.rampMicroseconds / 1e6);
    gain.linearRampToValueAtTime(0, at);
    audio.openedAt = -1;
    audio.closesAt = at;
  },

  // The numbers the page and the program pass each other, from the program's one declaration of
  // them (page_interface.h), before anything else crosses.
  ravonik_page_numbers: function(numbers) {
    ravonikPage.numbers = JSON.parse(UTF8ToString(numbers));
  },

  // The SHA-256 the page took of a data file as it loaded it (web/site/page/data_files.js), written as 64 hexadecimal
  // digits and a terminating zero into `hex`: 1 when the file was loaded, 0 when it is missing,
  // -1 when the page could not take digests at all.
  ravonik_data_sha256: function(name, hex) {
    var digests = ravonikPage.dataDigests;
    if (!digests) return -1;
    var digest = digests[UTF8ToString(name)];
    if (!digest) return 0;
    stringToUTF8(digest, hex, 65);
    return 1;
  },

  // Whether the page keeps the game's trace (the address asks for it with "?trace").
  ravonik_trace_wanted: function() {
    return ravonikPage.traceWanted ? 1 : 0;
  },

  // A run of the program begins: the player's own, or a recording watched.
  ravonik_run_start: function(status) {
    ravonikPage.runStarted(UTF8ToString(status));
  },

  // A line of the page's own in the text area (a recording's end).
  ravonik_page_message: function(text) {
    ravonikPage.message(UTF8ToString(text));
  },

  // What the page's controls do now: waiting for a game, racing, watching a recording, ended, a
  // watched recording ended (ravonikPage.numbers.phase, PagePhase in page_interface.h).
  ravonik_page_phase__deps: ['$WebBackend'],
  ravonik_page_phase: function(phase) {
    WebBackend.audioForPhase(phase);
    ravonikPage.phase(phase, WebBackend.touched);
  },

  // Whether the page is played by touch: on a device laid out for the hand (the page's layout), or
  // once a finger has played on the picture.
  ravonik_played_by_touch__deps: ['$WebBackend'],
  ravonik_played_by_touch: function() {
    return WebBackend.touched || ravonikPage.playedByHand() ? 1 : 0;
  },

  // A watched recording sounds as the game does; the player chose it with a click or a drop.
  ravonik_start_audio__deps: ['$WebBackend'],
  ravonik_start_audio: function() {
    WebBackend.startAudio();
  },

  ravonik_write_console__deps: ['$WebBackend'],
  ravonik_write_console: function(pointer, length) {
    var text = WebBackend.text(pointer, length);
    ravonikPage.writeConsole(text);
  },

  ravonik_write_stdout__deps: ['$WebBackend'],
  ravonik_write_stdout: function(pointer, length) {
    var text = WebBackend.text(pointer, length);
    ravonikPage.writeStdout(text);
  },

  ravonik_write_diagnostic__deps: ['$WebBackend'],
  ravonik_write_diagnostic: function(pointer, length) {
    err(WebBackend.text(pointer, length).replace(/\n$/, ''));
  },

  ravonik_report_end__deps: ['$WebBackend'],
  ravonik_report_end: function(status) {
    var backend = WebBackend;
    // The canvas and its bars keep refusing the context menu: a right click there is still meant
    // for the game.
    if (backend.pointerArea) backend.pointerArea.removeEventListener('pointerdown', backend.onPointerDown);
    // Fingers keep being taken from the browser, as the context menu is: the page stays put.
    // A recording watched later opens the canvas again and listens afresh.
    backend.pointerArea = null;
    if (backend.audio) {
      var audio = backend.audio;
      var context = audio.context;
      backend.audio = null;
      // Lets what is still scheduled play out before the audio goes away.
      var playing = backend.playOutSeconds(audio) + 0.02;
      setTimeout(function() { context.close(); }, Math.min(playing, 0.5) * 1000);
    }
    ravonikPage.programEnded(status);
  },
};

mergeInto(LibraryManager.library, RavonikWebLibrary);
