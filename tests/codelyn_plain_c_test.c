/* loadBcLst called from plain C with an empty standard list and with a null result. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct {
  void* class_word;
  void** items;
  int32_t count;
} List;

extern int32_t loadBcLst(List* standards, List** result, void* (*allocate)(int32_t));

static void* Allocate(int32_t kind) {
  (void)kind;
  return NULL;
}

int main(void) {
  List standards = {0, 0, 0};
  List result_list = {0, 0, 0};
  List* result = &result_list;
  int failed = 0;
  if ((loadBcLst(&standards, &result, Allocate) & 0xFF) != 1 || result_list.count != 0) {
    failed = 1;
  }
  if ((loadBcLst(&standards, NULL, Allocate) & 0xFF) != 0) failed = 1;
  printf("%d passed, %d failed\n", failed ? 0 : 1, failed);
  return failed;
}
