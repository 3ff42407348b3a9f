// The recording of what was played, saved as a text file, and a recording chosen (or dropped) to
// watch; and the trace the address may ask for.

// The longest file taken as a recording: an hour of steady steering records to under 1 MB.
var MOST_RECORDING_BYTES = 4 * 1024 * 1024;

// Whether the page keeps the game's trace (the address asks for it with "?trace").
page.traceWanted = /(^\?|&)trace(=|&|$)/.test(window.location.search);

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
