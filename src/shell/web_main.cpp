// The page's entry point: the browser backend, the data files the page has put in the current
// directory before main runs, and the page's session over them.
#include "platform/files.h"
#include "platform/web/web_backend.h"
#include "shell/page_session.h"

int main() {
  ravonik::WebBackend backend;
  ravonik::DirectoryFileSystem files;
  ravonik::PageSession(backend, files).Run();
}
