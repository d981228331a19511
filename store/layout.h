// The byte layout of the store: every size, offset and limit of the record file, the
// index files, the deleted list and the keys file, and the name of each store file,
// written once here and used everywhere.
#pragma once

// Limits of the fourteen name lines.
constexpr int NL[14] = {30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16};
