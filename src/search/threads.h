// Helper threads: they search the main thread's root on their own copies of the position
// and share only the hash table and the stop flag with it ("lazy SMP").
#pragma once

#include <cstdint>

#include <pthread.h>

#include "board/position.h"

inline constexpr int MaxThreads = 64;

// The Threads setting: the main thread and searchThreads - 1 helpers. Read when a search
// starts, so a change during a search applies to the next one.
extern int searchThreads;
// The most the Threads setting takes: the machine's hardware threads, 1 to MaxThreads.
int ThreadLimit();

// How a helper thread is created, with the contract of pthread_create (tests put a
// failing one in).
using CreateThreadRoutine = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern CreateThreadRoutine createThread;

// What a helper runs: the depth loop of the search that starts it, on its copy of the
// root (index from 1).
using HelperEntry = void (*)(Position& pos, int index);
// Main thread, once the root list of pos is built: starts the helpers on copies of pos,
// each running entry. When some cannot be started, tells it and searches with those
// that could.
void StartHelpers(const Position& pos, HelperEntry entry);
// Main thread, after its depth loop: stops the helpers and waits for them; searchRunning
// keeps the value it had.
void StopHelpers();
// Helpers are searching: the table and the settings they read must stay as they are.
bool HelpersRunning();
// Nodes of the running (or last) search: pos's own and those the helpers have published.
int64_t NodesAllThreads(const Position& pos);
// A helper's poll, once per poll interval: publishes its node count.
void HelperPoll(const Position& pos);
