// The script's steps answered one mouse read at a time.
#include "recordings/script_mouse.h"

namespace ravonik::recordings {

ScriptMouse::ScriptMouse(const Script& script, ShotTaker take_shot)
    : script_(script), take_shot_(std::move(take_shot)) {}

bool ScriptMouse::NextRead(MouseSample& sample, bool& moved) {
  const auto& steps = script_.steps;
  // Shots wait for the next read, so they show the screen as the game has drawn it up to then.
  while (index_ < steps.size() && steps[index_].kind == ScriptStep::Kind::kShot) {
    if (take_shot_) take_shot_(steps[index_]);
    ++index_;
  }
  if (index_ == steps.size()) return false;
  const ScriptStep& step = steps[index_];
  if (left_ == 0) {
    left_ = step.reads;
    moved = step.moved;
  } else {
    moved = false;
  }
  sample = step.sample;
  if (--left_ == 0) ++index_;
  return true;
}

std::vector<const ScriptStep*> ScriptMouse::ShotsNotTaken() const {
  std::vector<const ScriptStep*> shots;
  for (std::size_t i = index_; i < script_.steps.size(); ++i)
    if (script_.steps[i].kind == ScriptStep::Kind::kShot) shots.push_back(&script_.steps[i]);
  return shots;
}

}  // namespace ravonik::recordings
