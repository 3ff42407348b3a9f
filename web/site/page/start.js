// The page's start: every part of the page set up, the picture placed again whenever the window
// changes, and once the program is ready by the program's own geometry.

Module['onRuntimeInitialized'] = function() {
  setStatus('Running');
  fitScreen();
};

window.addEventListener('resize', fitScreen);
if (ravonikLayout.handQuery && ravonikLayout.handQuery.addEventListener) {
  ravonikLayout.handQuery.addEventListener('change', fitScreen);
}
setUpFullScreen();
setUpGameControls();
setUpRecordings();
setUpHall();
