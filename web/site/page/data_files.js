// The game's data files: copied into the program's directory before it starts, with the digests
// its recordings name them by.

// Where the files go: the program opens them from its current directory.
var GAME_DIRECTORY = '/game';

// The data files' SHA-256 by name, once taken; null without Web Crypto.
page.dataDigests = null;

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
    if (digests) page.dataDigests = digests;
    removeRunDependency('ravonik-data');
  });
}

Module['preRun'] = [loadDataFiles];
