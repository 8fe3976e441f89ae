/* Gridmove's exports called from plain C: a converter is made, shaped, filled with one row,
   saved into its streams under a host String name, emptied and freed. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern intptr_t O_InitConvert(int32_t unused);
extern void O_FreeConvert(intptr_t handle);
extern int32_t O_SetGridHead(intptr_t handle, int32_t fixed_cols, int32_t fixed_rows,
                             int32_t col_count, const int32_t* widths, int32_t widths_high);
extern int32_t O_SendRow(intptr_t handle, int32_t row, const char* const* values, int32_t high);
extern int32_t O_SaveGrid(intptr_t handle, const char* name, int32_t placeholder,
                          int32_t use_template);
extern int32_t O_SaveZxgc(intptr_t handle);

/* A host String: reference count, length, the text and a zero byte. */
struct HostString {
  int32_t ref_count;
  int32_t length;
  char text[8];
};

int main(void) {
  int failed = 0;
  const int32_t widths[] = {20, 40, 40};
  const char* const row[] = {"A", "B", "C", "18", "1", "2", "3"};
  struct HostString name = {-1, 7, "jjbGrid"};
  const intptr_t handle = O_InitConvert(0);
  if (handle <= 0) {
    printf("0 passed, 1 failed\n");
    return 1;
  }
  if (O_SetGridHead(handle, 1, 1, 3, widths, 2) != 0) failed++;
  if (O_SendRow(handle, 1, row, 6) != 0) failed++;
  if (O_SendRow(handle, 1, row, 2) != 1) failed++; /* fewer than four values */
  if (O_SaveGrid(handle, name.text, 0, 0) != 0) failed++;
  if (O_SaveGrid(handle, name.text, 1, 0) != 0) failed++;
  if (O_SaveZxgc(handle) != 0) failed++;
  if (O_SaveZxgc(0) != 1) failed++;
  O_FreeConvert(handle);
  O_FreeConvert(0);
  printf("%d passed, %d failed\n", 8 - failed, failed);
  return failed != 0;
}
