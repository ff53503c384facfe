// Process and thread priority. Requests are recorded and mapped onto what
// Linux allows (nice values, SCHED_IDLE); a refused change is silent.
#pragma once

namespace plat {

enum class PriorityClass { Idle, BelowNormal, Normal, AboveNormal, High, Realtime };
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

void SetProcessPriority(PriorityClass priority);
PriorityClass GetProcessPriority();  // the last requested class (Normal at start)
void SetThreadPriority(ThreadPriority priority);
ThreadPriority GetThreadPriority();

}  // namespace plat
