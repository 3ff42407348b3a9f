// A scripted read turned into the pointer sample a backend reports.
#include "platform/mouse_source.h"

#include "platform/driver_mouse.h"
#include "platform/program_end.h"

namespace ravonik {

std::optional<PointerSample> NextScriptedSample(MouseSource& source) {
  bool moved = false;
  MouseSample sample;
  if (!source.NextRead(sample, moved)) return std::nullopt;
  // The script speaks the driver's coordinates; the pixel it names maps back to them exactly.
  return PointerSample{DriverToPixel({sample.x, sample.y}), sample.buttons, moved, false};
}

PointerSample ScriptedPointer::Read() {
  const std::optional<PointerSample> sample = NextScriptedSample(*source_);
  if (!sample) {
    ended_ = true;
    EndProgram(kMouseInputEnded);
  }
  return *sample;
}

}  // namespace ravonik
