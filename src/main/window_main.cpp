// The window's entry point: the window backend, files of the current directory, and the program.
#include "game/program.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"

int main() {
  // The game takes no command line; arguments are ignored.
  ravonik::SdlBackend backend;
  ravonik::DirectoryFileSystem files;
  ravonik::Platform platform(backend, files);
  return ravonik::RunProgram(platform);
}
