// The program's string table.
#pragma once

namespace tolvi {

constexpr int kDescriptionString = 1;  // the description Windows lists for the saver

// The text of string `id` (CP932), or null when the table has no such string.
const char* LoadStringResource(int id);

}  // namespace tolvi
