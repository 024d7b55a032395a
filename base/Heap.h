#pragma once

// The heap of a program that filters video frames: frames and the effect's
// working images are megabytes each, allocated and freed for every frame.
namespace heap {

// Keeps blocks up to 32 MB in the heap for reuse, and free memory in it
// up to 1 GB, instead of mapping fresh zeroed pages for every frame and
// giving them back after it (measured: a third less time in the filtering
// step, half the time of a one-core preview look). Done once, at start-up,
// by every program of the engine.
void keepFrameBuffersInHeap();

// Gives the heap's free memory back to the system, as after a job: the
// settings above would otherwise keep gigabytes after a 4K conversion.
void releaseFreeMemory();

} // namespace heap
