// The browser's entry point: the web backend, the page's data files, and the program.
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/web/web_backend.h"
#include "shell/program.h"

int main() {
  // The page has put the data files in the current directory before main runs.
  ravonik::WebBackend backend;
  ravonik::DirectoryFileSystem files;
  ravonik::Platform platform(backend, files);
  const int status = ravonik::RunProgram(platform);
  backend.ReportEnd(status);
  return status;
}
