// How many C++ allocations of at least 128 KiB (a dialog reply buffer) the process has made.
#pragma once

int replySizedAllocations();
