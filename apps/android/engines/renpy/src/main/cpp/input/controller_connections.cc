#include "input/controller_connections.h"

#include <map>
#include <memory>
#include <mutex>

#include "input/refused_input.h"
#include "ov_renpy/runtime_codes.h"
#include "queues/engine_tasks.h"
#include "session/session_slots.h"

namespace ov_bridge {
namespace {

// One queued attach or detach; the task that carries it sends the latest event it holds.
struct PendingConnection {
  std::weak_ptr<Session> session;
  OVRenPyExtendedInputEventV1 event;
};

// Guarded by g_connectionsMutex (taken alone, never around a post): device -> its queued
// connection while that is the device's newest queued extended event.
std::mutex g_connectionsMutex;
std::map<int32_t, std::shared_ptr<PendingConnection>> g_connections;

bool isConnection(const OVRenPyExtendedInputEventV1 &event) {
  return event.type == OV_RENPY_EXT_CONTROLLER_ATTACH || event.type == OV_RENPY_EXT_CONTROLLER_DETACH;
}

// Merges event into the device's queued connection of the current Session, if there is one.
bool mergeConnection(const OVRenPyExtendedInputEventV1 &event, const std::shared_ptr<Session> &session) {
  std::lock_guard<std::mutex> lock(g_connectionsMutex);
  auto found = g_connections.find(event.device);
  if (found == g_connections.end()) return false;
  if (found->second->session.lock() != session) {
    g_connections.erase(found);  // left by an earlier Session whose task never ran
    return false;
  }
  found->second->event = event;
  return true;
}

void sendConnection(const std::shared_ptr<PendingConnection> &pending, const std::shared_ptr<Session> &engine) {
  OVRenPyExtendedInputEventV1 event;
  {
    std::lock_guard<std::mutex> lock(g_connectionsMutex);
    event = pending->event;
    auto found = g_connections.find(event.device);
    if (found != g_connections.end() && found->second == pending) g_connections.erase(found);
  }
  sendExtendedInput(*engine, event);
}

void forgetConnection(int32_t device, const std::shared_ptr<PendingConnection> &pending) {
  std::lock_guard<std::mutex> lock(g_connectionsMutex);
  auto found = g_connections.find(device);
  if (found != g_connections.end() && (pending == nullptr || found->second == pending)) g_connections.erase(found);
}

}  // namespace

void submitExtendedInput(const OVRenPyExtendedInputEventV1 &event) {
  std::shared_ptr<Session> session = currentSession();
  if (session == nullptr || session->completed.load()) return;
  if (!isConnection(event)) {
    forgetConnection(event.device, nullptr);
    submitToEngine(
        [event](const std::shared_ptr<Session> &engine) { sendExtendedInput(*engine, event); },
        TaskLane::kInput);
    return;
  }
  if (mergeConnection(event, session)) return;
  auto pending = std::make_shared<PendingConnection>(PendingConnection{session, event});
  {
    std::lock_guard<std::mutex> lock(g_connectionsMutex);
    g_connections[event.device] = pending;
  }
  const bool queued = submitToEngine(
      [pending](const std::shared_ptr<Session> &engine) { sendConnection(pending, engine); }, TaskLane::kInput);
  if (!queued) forgetConnection(event.device, pending);
}

}  // namespace ov_bridge
