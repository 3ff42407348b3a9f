// The hall of fame's client: where the hall is, sending a game to it, its table, and watching a
// game from it.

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
