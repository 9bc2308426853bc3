/*
 * Scans a name table from row 0, which also serves as the fallback.
 */
#include "resize/filters.h"

namespace vesmarin {

int getFilterIndex(var& optionText, const FILTER_NAME_TABLE_DEF* table, int rows) {
  for (int i = 0; i < rows; ++i) {
    if (optionText.cmp(table[i].name, true) == 0) return i;
  }
  return 0;
}

}  // namespace vesmarin
