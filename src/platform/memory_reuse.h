// How the C library's allocator keeps memory the program frees.
#pragma once

namespace platform {

// By default the allocator gives blocks from 128 KiB up their own mappings,
// and hands the free top of its heaps back to the system from 128 KiB on, both
// raised only as it meets larger blocks. A merge allocates and frees such
// blocks for every file (a source workbook's rows, the XML of a part, the
// pieces of the file written), so each was new memory again, faulted in page by
// page. Blocks under 4 MiB now come from the heaps, which keep up to 8 MiB free
// for the next file; larger blocks, such as the rows of a big sheet, still go
// back to the system when freed. Call at start-up, before any thread starts.
void KeepFreedMemoryForReuse();

}  // namespace platform
