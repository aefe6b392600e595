#pragma once

// Calls on the scheduler's bus interfaces: which failures mean that nobody answered.

class QDBusError;

namespace Sched {

/// True for the bus errors that mean the peer is not there or did not answer (no owner of the
/// name, activation failed, no reply, the connection closed, no object at the path), as opposed
/// to an error that the peer itself returned.
bool IsNoAnswerError(const QDBusError &error);

} // namespace Sched
