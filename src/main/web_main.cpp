// The page's entry point: the browser backend, the data files the page has put in the current
// directory before main runs, and the page's session over them.
#include "main/page_session.h"
#include "platform/files.h"
#include "platform/web/web_backend.h"

int main() {
  ravonik::WebBackend backend;
  ravonik::DirectoryFileSystem files;
  ravonik::PageSession(backend, files).Run();
}
