// Plays a parsed script as the answers of the mouse driver's reads, taking its screenshots on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/mouse_source.h"
#include "recordings/script.h"

namespace ravonik::recordings {

class ScriptMouse : public MouseSource {
 public:
  // Called with a shot's file name when the read that follows it comes.
  using ShotTaker = std::function<void(const ScriptStep& shot)>;

  ScriptMouse(const Script& script, ShotTaker take_shot);

  bool NextRead(MouseSample& sample, bool& moved) override;

  // The shots still waiting for a read when the game ended.
  std::vector<const ScriptStep*> ShotsNotTaken() const;

 private:
  const Script& script_;
  ShotTaker take_shot_;
  std::size_t index_ = 0;
  std::uint64_t left_ = 0;  // reads left in the current hold step; 0 before it begins
};

}  // namespace ravonik::recordings
