// The page's text console and the status line under it: what the program writes there, the
// page's own lines, and the status of each run and of the program's end.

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

// The page never scrolls itself: a line said here is in the text area, below the picture.
function say(text) {
  showText(text.replace(/\n?$/, '\n'));
}

function clearConsole() {
  var area = element('console');
  if (area) area.textContent = '';
}

// What the program writes (web_library.js), and its runs and their end.
page.writeConsole = showText;
page.writeStdout = function(text) {
  console.log(withoutLineEnd(text));
  showText(text);
};
// Back in text mode the console starts on an empty screen.
page.textMode = clearConsole;
// Each run (the player's, or a watched recording) starts on an empty text screen.
page.runStarted = function(status) {
  clearConsole();
  setStatus(status);
};
page.message = function(text) {
  say(text);
  setStatus(text.replace(/\n$/, ''));
};
page.programEnded = function(status) {
  setStatus('Program ended with exit status ' + status);
};

Module['print'] = function(text) {
  console.log(text);
  showText(text + '\n');
};
Module['printErr'] = function(text) {
  console.warn(text);
};
Module['onAbort'] = function(what) {
  setStatus('Program stopped by an internal error: ' + what);
};
