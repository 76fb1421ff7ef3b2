// Counts every allocation through operator new in the test program, so a
// test can tell that a stretch of frames allocated nothing. Sanitizer builds
// keep their own allocator: there the count is not available.
#pragma once

// False in sanitizer builds.
bool allocation_counting();
long allocation_count();
