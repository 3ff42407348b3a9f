// Fuzzes the script and recording reader over arbitrary text: every input is read into a script or
// refused with a line that exists, and a script read is played back and recorded again into a
// script that answers the same reads and names the same data files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include "fuzz_world.h"
#include "recordings/script.h"
#include "recordings/script_mouse.h"
#include "recordings/script_recorder.h"

namespace ravonik::fuzz {
namespace {

// Reads played back from a script at the most: counts go up to quintillions.
constexpr std::size_t kMostReads = 4096;

std::vector<MouseSample> Reads(const recordings::Script& script) {
  recordings::ScriptMouse mouse(script, nullptr);
  std::vector<MouseSample> reads;
  MouseSample sample;
  bool moved = false;
  while (reads.size() < kMostReads && mouse.NextRead(sample, moved)) {
    FUZZ_CHECK(sample.x <= recordings::kMaxMouseX && sample.y <= recordings::kMaxMouseY,
               "a read out of range");
    reads.push_back(sample);
  }
  return reads;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  recordings::Script script;
  try {
    script = recordings::ParseScript(text);
  } catch (const recordings::ScriptError& e) {
    FUZZ_CHECK(e.line() >= 1 && static_cast<std::size_t>(e.line()) <= lines,
               "an error on a line that is not there");
    FUZZ_CHECK(*e.what() != '\0', "an error without a message");
    return;
  }
  for (const recordings::DataDigest& d : script.data)
    FUZZ_CHECK(d.line >= 1 && static_cast<std::size_t>(d.line) <= lines, "a data line that is not there");

  // Recorded again, read for read, the script gives the same reads and the same data files.
  const std::vector<MouseSample> reads = Reads(script);
  std::ostringstream out;
  recordings::ScriptRecorder recorder(out, script.seed.value_or(0), "again");
  recorder.Data(script.data);
  for (const MouseSample& sample : reads) recorder.Read(sample);
  recorder.Finish();
  const recordings::Script again = recordings::ParseScript(out.str());
  FUZZ_CHECK(again.seed == script.seed.value_or(0), "the seed changed");
  FUZZ_CHECK(again.data.size() == script.data.size(), "data lines lost");
  for (std::size_t i = 0; i < again.data.size(); ++i)
    FUZZ_CHECK(again.data[i].name == script.data[i].name && again.data[i].sha256 == script.data[i].sha256,
               "a data line changed");
  FUZZ_CHECK(Reads(again) == reads, "the recorded reads differ");
}

}  // namespace
}  // namespace ravonik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ravonik::fuzz::Run(data, size);
  return 0;
}
