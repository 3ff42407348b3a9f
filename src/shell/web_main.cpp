// The page's entry point: the browser backend, the page's data files, and the program.
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/web/web_backend.h"
#include "shell/program.h"

int main() {
  // The page has put the data files in the current directory before main runs.
  ravonik::WebBackend backend;
  ravonik::DirectoryFileSystem files;
  ravonik::WebMouseProbe probe;
  ravonik::Platform platform(backend, files, {.mouse_observer = &probe});
  const int status = ravonik::RunProgram(platform);
  backend.ReportEnd(status);
  return status;
}
