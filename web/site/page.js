// The page around the game: its data files and their digests, the picture's place (with
// page_layout.js), full screen, the game's own controls for touch, saving the recording of what
// was played and watching one, the text console and the program's status line, and the hall of
// fame. Runs before the program is loaded.
//
// `ravonikPage` is the page's side that the backend's JavaScript (web_library.js) calls: the
// data files' digests, whether a trace is wanted, and what the program hands to the text area,
// the status line and the controls. The tests read the program through `Module.probe`,
// `Module.recordingText()` and `Module.traceText()`.
var ravonikPage = (function() {
  // Where the files go: the program opens them from its current directory.
  var GAME_DIRECTORY = '/game';
  // The longest file taken as a recording: an hour of steady steering records to under 1 MB.
  var MOST_RECORDING_BYTES = 4 * 1024 * 1024;

  function element(id) {
    return document.getElementById(id);
  }

  function setStatus(text) {
    var status = element('status');
    if (status) status.textContent = text;
  }

  // The text console shows DOS line ends as plain new lines.
  function showText(text) {
    var area = element('console');
    if (!area) return;
    area.textContent += text.replace(/\r\n/g, '\n').replace(/\r/g, '');
    area.scrollTop = area.scrollHeight;
  }

  function withoutLineEnd(text) {
    return text.replace(/\r?\n$/, '');
  }

  // The picture's place (page_layout.js, which placed it before the program arrived); in full
  // screen on a desktop, where the game's own window geometry places it and maps the pointer.
  function fullScreenPlace(width, height) {
    var place = _ravonik_place_picture(width, height) >> 2;
    return {x: HEAP32[place], y: HEAP32[place + 1], w: HEAP32[place + 2], h: HEAP32[place + 3]};
  }

  function fitScreen() {
    ravonikLayout.layOut(runtimeInitialized ? fullScreenPlace : null);
  }

  // Full screen puts the stage, the canvas and the black around it, on the whole screen; the game
  // runs on and reads the pointer there as in the window. Played by hand, the game's controls go
  // with it, and a phone turns sideways where the browser lets a page lock it.
  function toggleFullScreen() {
    var hand = ravonikLayout.playedByHand();
    var target = element(hand ? 'player' : 'stage');
    if (!target || !document.fullscreenEnabled) return;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else {
      target.requestFullscreen({navigationUI: 'hide'}).then(function() {
        if (hand && screen.orientation && screen.orientation.lock) {
          return screen.orientation.lock('landscape').catch(function() {});
        }
      }).catch(function(error) {
        console.warn('Ravonik: no full screen: ' + error.message);
      });
    }
  }

  // F11 and Alt+Enter, as in the game's window; the browser's own full screen for F11 would
  // leave the page as it is. The game itself reads no keys.
  function isFullScreenKey(event) {
    if (event.ctrlKey || event.metaKey || event.shiftKey) return false;
    return event.key === 'F11' ? !event.altKey : event.key === 'Enter' && event.altKey;
  }

  function onFullScreenKey(event) {
    if (!isFullScreenKey(event)) return;
    event.preventDefault();
    if (!event.repeat) toggleFullScreen();
  }

  function setUpFullScreen() {
    var button = element('fullscreen');
    if (button) {
      button.hidden = !document.fullscreenEnabled;
      button.addEventListener('click', function() {
        // Without the focus, Space and Enter do not press the button again.
        button.blur();
        toggleFullScreen();
      });
    }
    document.addEventListener('keydown', onFullScreenKey);
    document.addEventListener('fullscreenchange', function() {
      if (!document.fullscreenElement && screen.orientation && screen.orientation.unlock) {
        try {
          screen.orientation.unlock();
        } catch (error) {
          // Nothing was locked.
        }
      }
      fitScreen();
    });
  }

  // The game's own controls, for a player without mouse buttons: "End game" is the left button
  // during a race, "Quit" the right button. Each press is a click of that button, read by the game
  // as any click of the mouse.
  function setUpGameControls() {
    [['end-game', 1], ['quit', 2]].forEach(function(control) {
      var button = element(control[0]);
      if (!button) return;
      button.addEventListener('click', function() {
        button.blur();
        if (runtimeInitialized) _ravonik_click(control[1]);
      });
    });
    setPhase(-1);
  }

  // The line under the picture as the page was first painted: how to play.
  var howToPlay = null;

  // What the line under the picture says in each phase: how to play while the game waits for a
  // game to start, how to start again once the program or a watched recording has ended, nothing
  // (its room kept) during a race or a recording.
  function sayUnderPicture(phase, touched) {
    var words = element('words');
    if (!words) return;
    if (howToPlay === null) howToPlay = words.innerHTML;
    // The line never grows shorter, so that nothing under it moves when it changes.
    words.style.minHeight = Math.max(words.offsetHeight, parseFloat(words.style.minHeight) || 0) + 'px';
    var hand = touched || ravonikLayout.playedByHand();
    var what = hand ? 'Tap' : 'Click';
    if (phase === 0) {
      words.innerHTML = howToPlay;
    } else if (phase === 3) {
      words.textContent = 'The program has ended. ' + what + ' the picture to start it again.';
    } else if (phase === 4) {
      words.textContent = 'The recording has ended. ' + what + ' the picture to play.';
    }
    words.classList.toggle('quiet', phase !== 0 && phase !== 3 && phase !== 4);
  }

  // In the hand, while the program waits for a tap on the picture or races, nothing on the page
  // scrolls or zooms it (index.html's style, and the page's own touch moves refused here), and the
  // page is back at its top, with the picture and its controls wholly on the screen. Once the
  // program waits for nothing, what lies below can be reached again.
  var still = false;
  function holdStill(on) {
    still = on;
    document.documentElement.classList.toggle('still', on);
    if (on && ravonikLayout.playedByHand() && (window.scrollX || window.scrollY)) window.scrollTo(0, 0);
  }
  document.addEventListener('touchmove', function(event) {
    if (still && event.cancelable && document.documentElement.classList.contains('hand') &&
        !(event.target.closest && event.target.closest('.scrolls'))) {
      event.preventDefault();
    }
  }, {passive: false});

  // What the controls can do at this moment of the program (PagePhase, main/page_session.h):
  // "End game" only during a race, "Quit" while the player's own program runs; -1 while it loads.
  function setPhase(phase, touched) {
    var endGame = element('end-game');
    var quit = element('quit');
    if (endGame) endGame.disabled = phase !== 1;
    if (quit) quit.disabled = phase !== 0 && phase !== 1;
    if (phase >= 0) sayUnderPicture(phase, touched);
    holdStill(phase === 0 || phase === 1);
  }

  function hexOf(buffer) {
    return Array.from(new Uint8Array(buffer), function(b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
  }

  // The SHA-256 of every data file that loaded, by name, from the browser's Web Crypto; nothing
  // where the browser offers none (outside a secure origin), and the recordings then name no files.
  function digestsOf(list) {
    var subtle = window.crypto && window.crypto.subtle;
    if (!subtle) {
      console.warn('Ravonik: no Web Crypto here; recordings will not name their data files');
      return Promise.resolve(null);
    }
    var loaded = list.filter(function(file) { return file.bytes; });
    return Promise.all(loaded.map(function(file) { return subtle.digest('SHA-256', file.bytes); }))
      .then(function(sums) {
        var digests = {};
        loaded.forEach(function(file, i) { digests[file.name] = hexOf(sums[i]); });
        return digests;
      })
      .catch(function(error) {
        console.warn('Ravonik: no digests of the data files: ' + error.message);
        return null;
      });
  }

  // Copies the data files, which the page has been fetching since it started, into the program's
  // directory, and takes their digests for the recording.
  function loadDataFiles() {
    addRunDependency('ravonik-data');
    var files = typeof ravonikDataFiles !== 'undefined' ? ravonikDataFiles : Promise.resolve([]);
    files.then(function(list) {
      if (list.length === 0) console.warn('Ravonik: the page lists no data files');
      FS.mkdir(GAME_DIRECTORY);
      list.forEach(function(file) {
        if (file.bytes) FS.writeFile(GAME_DIRECTORY + '/' + file.name, file.bytes);
        else console.warn('Ravonik: the data file ' + file.name + ' could not be loaded');
      });
      FS.chdir(GAME_DIRECTORY);
      return digestsOf(list);
    }).then(function(digests) {
      if (digests) side.dataDigests = digests;
      removeRunDependency('ravonik-data');
    });
  }

  // The recording of everything played since the page started, and the trace when the address
  // asked for one ("?trace"), as the program keeps them.
  Module['recordingText'] = function() {
    return runtimeInitialized ? UTF8ToString(_ravonik_recording_text()) : '';
  };
  Module['traceText'] = function() {
    return runtimeInitialized ? UTF8ToString(_ravonik_trace_text()) : '';
  };

  function twoDigits(n) {
    return (n < 10 ? '0' : '') + n;
  }

  // The recording as a text file, named with the local date and time it was saved at.
  function saveRecording() {
    var text = Module['recordingText']();
    if (!text) return;
    var now = new Date();
    var name = 'ravonik-' + now.getFullYear() + '-' + twoDigits(now.getMonth() + 1) + '-' + twoDigits(now.getDate()) +
        '-' + twoDigits(now.getHours()) + twoDigits(now.getMinutes()) + twoDigits(now.getSeconds()) + '.txt';
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
  }

  // The page never scrolls itself: a line said here is in the text area, below the picture.
  function say(text) {
    showText(text.replace(/\n?$/, '\n'));
  }

  // The program's answer about a file it was asked to watch: empty when taken, else the line at
  // fault, as the replay tool writes it ("NAME:LINE: …").
  function withName(name, call) {
    var size = lengthBytesUTF8(name) + 1;
    var stack = stackSave();
    var at = stackAlloc(size);
    stringToUTF8(name, at, size);
    var answer = UTF8ToString(call(at));
    stackRestore(stack);
    if (answer) say('Cannot watch ' + answer);
  }

  // Hands a recording's bytes to the program, which reads and checks them; a file it refuses
  // leaves the game as it is, with one line naming the file and the line at fault.
  function watchBytes(name, bytes) {
    var at = _ravonik_watch_buffer(bytes.length);
    HEAPU8.set(bytes, at);
    withName(name, _ravonik_watch);
  }

  // The lines of a file that begin within its first `bytes` bytes.
  function linesWithin(file, bytes) {
    return file.slice(0, bytes).arrayBuffer().then(function(buffer) {
      var lines = 1;
      new Uint8Array(buffer).forEach(function(b) { if (b === 10) ++lines; });
      return lines;
    });
  }

  function watchFile(file) {
    if (!file || !runtimeInitialized) return;
    if (file.size > MOST_RECORDING_BYTES) {
      linesWithin(file, MOST_RECORDING_BYTES).then(function(line) {
        withName(file.name, function(named) { return _ravonik_refuse_long_recording(named, line); });
      });
      return;
    }
    file.arrayBuffer().then(function(buffer) {
      watchBytes(file.name, new Uint8Array(buffer));
    }, function(error) {
      say('Cannot watch ' + file.name + ': ' + error.message);
    });
  }

  function setUpRecordings() {
    var save = element('save-recording');
    if (save) {
      save.addEventListener('click', function() {
        save.blur();
        saveRecording();
      });
    }
    var watch = element('watch-recording');
    var chooser = element('recording-file');
    if (watch && chooser) {
      watch.addEventListener('click', function() {
        watch.blur();
        chooser.click();
      });
      chooser.addEventListener('change', function() {
        watchFile(chooser.files[0]);
        chooser.value = '';
      });
    }
    // A recording dropped anywhere on the page is watched too.
    document.addEventListener('dragover', function(event) {
      event.preventDefault();
    });
    document.addEventListener('drop', function(event) {
      event.preventDefault();
      if (event.dataTransfer && event.dataTransfer.files.length > 0) watchFile(event.dataTransfer.files[0]);
    });
  }

  // The hall of fame: the address the site was built with, or none for the page's own origin.
  function builtHallAddress() {
    var meta = document.querySelector('meta[name="ravonik-hall"]');
    return meta && meta.content ? meta.content.replace(/\/*$/, '/') : '';
  }

  // The hall's answer as JSON, or a refusal with the hall's reason ({"error": …}) or the HTTP status.
  function hallJson(response) {
    var json = /^application\/json/.test(response.headers.get('content-type') || '');
    return (json ? response.json() : Promise.resolve(null)).then(function(body) {
      if (response.ok && body !== null) return body;
      var reason = body && typeof body.error === 'string' ? body.error : 'HTTP status ' + response.status;
      throw new Error(reason);
    });
  }

  function setUpHall() {
    var section = element('hall');
    var form = element('hall-form');
    var answer = element('hall-answer');
    var table = element('hall-table');
    if (!section || !form || !answer || !table || !window.fetch) return;
    var built = builtHallAddress();
    var hall = new URL(built || '/', window.location.href).href;
    var tell = function(text) { answer.textContent = text; };

    function watchEntry(row) {
      if (!runtimeInitialized) return;
      tell('Fetching the game of ' + row.name + '…');
      fetch(hall + 'api/recordings/' + row.id).then(function(response) {
        if (!response.ok) return hallJson(response);
        return response.arrayBuffer();
      }).then(function(buffer) {
        tell('Watching the game of ' + row.name + ', place ' + row.place + ', score ' + row.score);
        watchBytes('hall-entry-' + row.id + '.txt', new Uint8Array(buffer));
      }).catch(function(error) {
        tell('Cannot watch the game of ' + row.name + ': ' + error.message);
      });
    }

    // The answer to a submission. A 202 says its game waits for a verifier, with the id to ask
    // after: the page asks again at the pace the hall's Retry-After gives (a second when it gives
    // none, as to another origin) until it has the answer, a busy or restarting hall between
    // (502, 503, 504, or no answer) only a reason to ask once more.
    function submissionAnswer(response, id, asked) {
      asked = asked || 0;
      var waiting = response.status === 202 ||
          (typeof id === 'number' && [502, 503, 504].indexOf(response.status) >= 0);
      if (!waiting) return hallJson(response);
      var body = response.status === 202 ? response.json() : Promise.resolve(null);
      return body.then(function(json) {
        if (json && typeof json.id === 'number') id = json.id;
        if (typeof id !== 'number') throw new Error('the hall gave no submission to ask for');
        if (asked >= 600) throw new Error('the hall has not verified the game yet: try again later');
        var seconds = Math.min(Math.max(Number(response.headers.get('retry-after')) || 1, 1), 10);
        tell('The hall of fame is replaying the game…');
        return new Promise(function(resolve) { setTimeout(resolve, seconds * 1000); }).then(function() {
          // A hall out of reach for a moment is asked again like a busy one.
          return fetch(hall + 'api/submissions/' + id).catch(function() {
            return new Response(null, {status: 503});
          });
        }).then(function(next) {
          return submissionAnswer(next, id, asked + 1);
        });
      });
    }

    function showTable() {
      return fetch(hall + 'api/scores?limit=20').then(hallJson).then(function(rows) {
        var body = table.tBodies[0];
        body.textContent = '';
        rows.forEach(function(row) {
          var line = body.insertRow();
          [row.place, row.name, row.score].forEach(function(value, i) {
            var cell = line.insertCell();
            cell.textContent = String(value);
            if (i === 2) cell.className = 'score';
          });
          var watch = document.createElement('button');
          watch.type = 'button';
          watch.textContent = 'Watch';
          watch.setAttribute('aria-label', 'Watch the game of ' + row.name + ', place ' + row.place);
          watch.addEventListener('click', function() {
            watch.blur();
            watchEntry(row);
          });
          line.insertCell().appendChild(watch);
        });
        table.hidden = rows.length === 0;
        if (rows.length === 0) tell('The hall of fame is empty: be the first.');
      }).catch(function(error) {
        tell('The hall of fame cannot be read: ' + error.message);
      });
    }

    // In the hand, the form and the table open over the picture (index.html's style).
    function openHall(on) {
      document.documentElement.classList.toggle('hall-open', on);
      if (on && ravonikLayout.playedByHand()) section.scrollTop = 0;
    }

    function send(event) {
      event.preventDefault();
      // An empty or blank name goes to the hall too, which says what is wrong with it.
      var name = element('hall-name').value;
      var file = element('hall-file').files[0];
      var text = file ? '' : Module['recordingText']();
      if (!file && !text) {
        tell('Nothing has been played here yet: play a game, or choose a saved recording.');
        return;
      }
      var recording = file || new Blob([text], {type: 'text/plain'});
      var fields = new FormData();
      fields.append('name', name);
      fields.append('recording', recording, file ? file.name : 'recording.txt');
      element('hall-send').disabled = true;
      tell('Sending the game to the hall of fame, which replays it…');
      fetch(hall + 'api/recordings', {method: 'POST', body: fields}).then(function(response) {
        return submissionAnswer(response);
      }).then(function(entry) {
        tell((entry.duplicate ? 'That game is already in the hall of fame: ' : 'In the hall of fame: ') +
             entry.name + ', score ' + entry.score + ', place ' + entry.place + '.');
        form.hidden = true;
        element('hall-file').value = '';
        return showTable();
      }, function(error) {
        tell('The hall of fame refused the game: ' + error.message);
      }).then(function() {
        element('hall-send').disabled = false;
      });
    }

    element('hall-submit').addEventListener('click', function() {
      form.hidden = false;
      openHall(true);
      element('hall-name').focus();
    });
    ['hall-cancel', 'hall-close'].forEach(function(id) {
      element(id).addEventListener('click', function() {
        form.hidden = true;
        openHall(false);
      });
    });
    element('hall-show').addEventListener('click', function() {
      openHall(true);
      showTable();
    });
    form.addEventListener('submit', send);

    // The hall's two controls show only once it has answered with its table: a host without a hall
    // answers with an error or with a page of its own, never a JSON table. The picture is placed
    // again beside them.
    function lookForHall() {
      fetch(hall + 'api/scores?limit=1').then(hallJson).then(function(rows) {
        if (!Array.isArray(rows)) return;
        section.hidden = false;
        element('hall-submit').hidden = false;
        element('hall-show').hidden = false;
        fitScreen();
      }).catch(function() {
        // No hall there: the page goes without its controls.
      });
    }
    if (built) {
      lookForHall();
      return;
    }
    // On the page's own origin there may be none, and a host without one answers with an error that
    // the browser logs against the page: the page asks there once the player first presses on it,
    // not for a page that is only looked at.
    var firstPress = function() {
      document.removeEventListener('pointerdown', firstPress, true);
      document.removeEventListener('keydown', firstPress, true);
      lookForHall();
    };
    document.addEventListener('pointerdown', firstPress, true);
    document.addEventListener('keydown', firstPress, true);
  }

  function clearConsole() {
    var area = element('console');
    if (area) area.textContent = '';
  }

  // What web_library.js calls.
  var side = {
    // The data files' SHA-256 by name, once taken; null without Web Crypto.
    dataDigests: null,
    traceWanted: /(^\?|&)trace(=|&|$)/.test(window.location.search),
    writeConsole: showText,
    writeStdout: function(text) {
      console.log(withoutLineEnd(text));
      showText(text);
    },
    // Back in text mode the console starts on an empty screen.
    textMode: clearConsole,
    // Each run (the player's, or a watched recording) starts on an empty text screen.
    runStarted: function(status) {
      clearConsole();
      setStatus(status);
    },
    message: function(text) {
      say(text);
      setStatus(text.replace(/\n$/, ''));
    },
    programEnded: function(status) {
      setStatus('Program ended with exit status ' + status);
    },
    phase: setPhase,
  };

  Module['preRun'] = [loadDataFiles];
  Module['print'] = function(text) {
    console.log(text);
    showText(text + '\n');
  };
  Module['printErr'] = function(text) {
    console.warn(text);
  };
  Module['onRuntimeInitialized'] = function() {
    setStatus('Running');
    fitScreen();
  };
  Module['onAbort'] = function(what) {
    setStatus('Program stopped by an internal error: ' + what);
  };

  window.addEventListener('resize', fitScreen);
  if (ravonikLayout.handQuery && ravonikLayout.handQuery.addEventListener) {
    ravonikLayout.handQuery.addEventListener('change', fitScreen);
  }
  setUpFullScreen();
  setUpGameControls();
  setUpRecordings();
  setUpHall();
  return side;
})();
