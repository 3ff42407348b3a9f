// The page around the game: its data files, the canvas's whole-number scale, the text console
// and the program's status line. Runs before the program is loaded.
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

  // The largest whole number of device pixels per game pixel that fits the window, at least one.
  function fitScreen() {
    var canvas = element('screen');
    if (!canvas) return;
    var ratio = window.devicePixelRatio || 1;
    var width = Math.max(0, window.innerWidth - MARGIN) * ratio;
    var height = Math.max(0, window.innerHeight - MARGIN) * ratio;
    var scale = Math.max(1, Math.floor(Math.min(width / 640, height / 480)));
    canvas.style.width = (640 * scale) / ratio + 'px';
    canvas.style.height = (480 * scale) / ratio + 'px';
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
  fitScreen();
})();
