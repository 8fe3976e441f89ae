/* Takeport's export called from plain C: with the scripted UI and no queued answer the dialog
   is cancelled, which gives true and leaves the buffer as it was. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "platform/qv_platform.h"

uint8_t FDdataInterface(int32_t reserved, char* path);

int main(void) {
  char buffer[260];
  size_t i;
  if (qv_ui_select("script") != 0) {
    fprintf(stderr, "cannot choose the scripted UI\n");
    return 1;
  }
  memset(buffer, 'Z', sizeof buffer);
  if (FDdataInterface(0, buffer) != 1) {
    fprintf(stderr, "a cancelled dialog must give true\n");
    return 1;
  }
  for (i = 0; i < sizeof buffer; ++i) {
    if (buffer[i] != 'Z') {
      fprintf(stderr, "the buffer changed at byte %u\n", (unsigned)i);
      return 1;
    }
  }
  if (qv_ui_script_push_file("/nowhere/PROJ.TQK") != 0 || FDdataInterface(0, buffer) != 0) {
    fprintf(stderr, "a path without .tqk must give false\n");
    return 1;
  }
  return 0;
}
