// The page around the game: its data files, the canvas's whole-number scale, full screen, the
// text console and the program's status line. Runs before the program is loaded.
(function() {
  // Where the files go: the program opens them from its current directory.
  var GAME_DIRECTORY = '/game';
  var MARGIN = 16;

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

  // In a window, the largest whole number of device pixels per game pixel that fits the window,
  // at least one. In full screen, the picture's place on the whole screen.
  // The place comes from the game's own window geometry (web_backend.cpp), which maps the
  // pointer too; until the program has loaded, the canvas keeps the page's own size.
  function fitScreen() {
    var canvas = element('screen');
    if (!canvas || !runtimeInitialized) return;
    var ratio = window.devicePixelRatio || 1;
    var stage = element('stage');
    var fullScreen = stage && document.fullscreenElement === stage;
    var width, height;
    if (fullScreen) {
      var area = stage.getBoundingClientRect();
      width = Math.round(area.width * ratio);
      height = Math.round(area.height * ratio);
    } else {
      width = Math.floor(Math.max(0, window.innerWidth - MARGIN) * ratio);
      height = Math.floor(Math.max(0, window.innerHeight - MARGIN) * ratio);
    }
    var place = _ravonik_place_picture(width, height, fullScreen ? 1 : 0) >> 2;
    var picture = {x: HEAP32[place], y: HEAP32[place + 1], w: HEAP32[place + 2], h: HEAP32[place + 3]};
    canvas.style.left = picture.x / ratio + 'px';
    canvas.style.top = picture.y / ratio + 'px';
    canvas.style.width = picture.w / ratio + 'px';
    canvas.style.height = picture.h / ratio + 'px';
  }

  // Full screen puts the stage, the canvas and the black around it, on the whole screen; the game
  // runs on and reads the pointer there as in the window.
  function toggleFullScreen() {
    var stage = element('stage');
    if (!stage || !document.fullscreenEnabled) return;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else {
      stage.requestFullscreen({navigationUI: 'hide'}).catch(function(error) {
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
    document.addEventListener('fullscreenchange', fitScreen);
  }

  // Copies the data files, which the page has been fetching since it started, into the program's
  // directory.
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
      removeRunDependency('ravonik-data');
    });
  }

  Module['preRun'] = [loadDataFiles];
  Module['print'] = function(text) {
    console.log(text);
    showText(text + '\n');
  };
  Module['printErr'] = function(text) {
    console.warn(text);
  };
  Module['writeConsole'] = showText;
  Module['writeStdout'] = function(text) {
    console.log(withoutLineEnd(text));
    showText(text);
  };
  // Back in text mode the console starts on an empty screen.
  Module['onTextMode'] = function() {
    var area = element('console');
    if (area) area.textContent = '';
  };
  Module['onRuntimeInitialized'] = function() {
    setStatus('Running');
    fitScreen();
  };
  Module['onProgramEnd'] = function(status) {
    setStatus('Program ended with exit status ' + status);
    var area = element('console');
    if (area && area.scrollIntoView) area.scrollIntoView({block: 'nearest'});
  };
  Module['onAbort'] = function(what) {
    setStatus('Program stopped by an internal error: ' + what);
  };

  window.addEventListener('resize', fitScreen);
  setUpFullScreen();
})();
