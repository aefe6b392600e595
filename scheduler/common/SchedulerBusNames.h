#pragma once

// Where the scheduler's programs meet on the user's session bus. The interfaces are described
// in scheduler/*.xml, from which both the servers' adaptors and the clients' proxies are
// generated.
//
// NvService owns SchedulerService and serves SchedulerInterface at SchedulerPath; its
// activation file starts "NvService --automation" on the first call that asks for it.
// NvAgent (standalone, or "NvAgent --automation" started by its own activation file) owns
// AgentService and serves AgentInterface at AgentPath: NewTaskDialog opens its new-task editor.

namespace Sched::BusNames {

inline constexpr char SchedulerService[] = "org.orrivane.NorvalisScheduler";
inline constexpr char SchedulerPath[] = "/NorvalisSchedulerCOMServer";
inline constexpr char SchedulerInterface[] = "org.orrivane.INorvalisSchedulerCOMServer";

inline constexpr char AgentService[] = "org.orrivane.NorvalisTaskSchedulerAgent";
inline constexpr char AgentPath[] = "/NorvalisTaskSchedulerAgent";
inline constexpr char AgentInterface[] = "org.orrivane.INorvalisTaskSchedulerAgent";

} // namespace Sched::BusNames
