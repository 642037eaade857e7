#pragma once
// How the process gives memory back to the system after large commands.
//
// glibc's allocator gives each thread that allocates at the same time its own arena and keeps
// the memory freed in an arena for later use. A synchronization of 50,000 token accounts peaks
// at a few hundred megabytes on one worker; without these calls each of the workers kept its
// arena at the peak of the largest command it ran. Safe from any thread.

namespace pelmor::runtime {

// Bounds the allocator to two arenas (its default allows eight per core): the workers then share
// them, and what one command freed serves the next instead of waiting in an arena of its own.
// Twelve synchronizations of 100,000 token accounts left 154 MB held with trimming alone and
// 40 MB with two arenas. Call once before the workers start; arenas that exist stay.
void limit_allocator_arenas();

// Hands the free pages of every arena back to the system when they add up to more than 16 MiB;
// cheap otherwise. Call after a command has answered.
void release_free_memory();

}  // namespace pelmor::runtime
