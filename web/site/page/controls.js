// The game's own controls ("End game", "Quit"), the line under the picture, and whether the page
// holds still in the hand, by the program's phase.

// The game's own controls, for a player without mouse buttons: "End game" is the left button
// during a race, "Quit" the right button. Each press is a click of that button, read by the game
// as any click of the mouse.
function setUpGameControls() {
  [['end-game', 'left'], ['quit', 'right']].forEach(function(control) {
    var button = element(control[0]);
    if (!button) return;
    button.addEventListener('click', function() {
      button.blur();
      if (runtimeInitialized) _ravonik_click(page.numbers.button[control[1]]);
    });
  });
  // Neither works while the program loads.
  enableControls(false, false);
  holdStill(false);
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
  var phases = page.numbers.phase;
  if (phase === phases.waiting) {
    words.innerHTML = howToPlay;
  } else if (phase === phases.ended) {
    words.textContent = 'The program has ended. ' + what + ' the picture to start it again.';
  } else if (phase === phases.watchEnded) {
    words.textContent = 'The recording has ended. ' + what + ' the picture to play.';
  }
  words.classList.toggle('quiet', phase !== phases.waiting && phase !== phases.ended && phase !== phases.watchEnded);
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

function enableControls(endGameWorks, quitWorks) {
  var endGame = element('end-game');
  var quit = element('quit');
  if (endGame) endGame.disabled = !endGameWorks;
  if (quit) quit.disabled = !quitWorks;
}

// What the controls can do at this moment of the program (a phase of page.numbers.phase, as the
// backend tells it): "End game" only during a race, "Quit" while the player's own program runs.
function setPhase(phase, touched) {
  var phases = page.numbers.phase;
  var running = phase === phases.waiting || phase === phases.racing;
  enableControls(phase === phases.racing, running);
  sayUnderPicture(phase, touched);
  holdStill(running);
}
page.phase = setPhase;
